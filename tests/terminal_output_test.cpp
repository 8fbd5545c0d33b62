// The encoder judged by an independent terminal: every byte it writes for the
// model's changes goes to libvterm, and libvterm's screen must then show the
// model cell by cell, cursor included, in every colour mode, with and without
// background colour erase.
#include "console/ansi/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"
#include "console/text_screen.h"
#include "tests/fake_device.h"
#include "tests/vterm_screen.h"

namespace {

using console::Attribute;
using console::ColourMode;
using console::KeyCodes;
using console::TerminalOutput;
using console::TerminalTraits;
using console::TextScreen;
using fake::FakeDevice;
using fake::OwnedScreen;
using fake::ProgramEnded;
using fake::Shown;
using vterm_test::DescribeDifferences;
using vterm_test::VtermScreen;

struct SizeCase {
  std::string_view name;
  int width;
  int height;
};

// The PC's screen, a small one, and one row, where every line end scrolls.
constexpr std::array<SizeCase, 3> kSizes = {{
    {"80x25", 80, 25},
    {"40x10", 40, 10},
    {"30x1", 30, 1},
}};

struct TraitsCase {
  std::string_view name;
  TerminalTraits traits;
};

constexpr std::array<TraitsCase, 6> kTraits = {{
    {"16 colours, background colour erase", {ColourMode::kStandard16, true}},
    {"16 colours, no background colour erase", {ColourMode::kStandard16, false}},
    {"256 colours, background colour erase", {ColourMode::kPalette256, true}},
    {"256 colours, no background colour erase", {ColourMode::kPalette256, false}},
    {"true colour, background colour erase", {ColourMode::kTrueColour, true}},
    {"true colour, no background colour erase", {ColourMode::kTrueColour, false}},
}};

// Blink, yellow on blue: the first lines show that blink reaches the terminal.
constexpr Attribute kBlinkingYellowOnBlue = 0x9E;

// A background that no PC attribute has in any colour mode.
constexpr std::string_view kForeignBackground = "\x1b[48;2;1;2;3m";
// The final bytes of the control sequences that erase cells or scroll.
constexpr std::string_view kErasingFinals = "JKXLMST@P";

// Feeds the bytes as a terminal without background colour erase would show
// them. libvterm always erases with the current background, so around each
// line feed and each erasing sequence the background becomes a colour no PC
// attribute has, and the whole pen is restored after it (DECSC and DECRC; as
// DECRC also moves the cursor back, a line feed is followed by a cursor down).
// A cell that the encoder leaves to the terminal's erase then shows that colour.
void FeedWithoutBackgroundColourErase(VtermScreen& terminal, std::string_view bytes) {
  std::size_t fed = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t end = i + 1;
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end == bytes.size()) break;
      const bool erases = kErasingFinals.find(bytes[end]) != std::string_view::npos;
      ++end;
      if (!erases) {
        i = end - 1;
        continue;
      }
    } else if (bytes[i] != '\n') {
      continue;
    }
    terminal.Feed(bytes.substr(fed, i - fed));
    terminal.Feed("\x1b" "7");
    terminal.Feed(kForeignBackground);
    terminal.Feed(bytes.substr(i, end - i));
    terminal.Feed("\x1b" "8");
    if (bytes[i] == '\n') terminal.Feed("\x1b[B");
    fed = end;
    i = end - 1;
  }
  terminal.Feed(bytes.substr(fed));
}

// Hands the encoder's bytes so far to the terminal and empties its buffer.
void Deliver(TerminalOutput& output, VtermScreen& terminal, const TerminalTraits& traits) {
  if (traits.background_colour_erase) {
    terminal.Feed(output.bytes());
  } else {
    FeedWithoutBackgroundColourErase(terminal, output.bytes());
  }
  output.Drain();
}

// The model, the encoder and the terminal, driven together one console
// operation at a time as the console drives them. The terminal wraps lines
// (libvterm's default), so a line that is not cut by the encoder shows.
// Room for the sizes the repaint cases resize to.
constexpr console::Size kLargestRigSize{128, 64};

class Rig {
 public:
  Rig(const SizeCase& size, const TerminalTraits& traits, Attribute attribute)
      : traits_(traits),
        model_({size.width, size.height}, attribute, kLargestRigSize),
        output_(traits),
        terminal_(size.height, size.width) {}

  void Clear() {
    model_.Clear();
    output_.Clear(model_);
    Deliver(output_, terminal_, traits_);
  }
  void WriteLine(std::string_view text) {
    const console::LineWritten line = model_.WriteLine(text);
    output_.Line(model_, line);
    Deliver(output_, terminal_, traits_);
  }
  void Repaint() {
    output_.Repaint(model_);
    Deliver(output_, terminal_, traits_);
  }
  void Resize(int width, int height) {
    model_.Resize({width, height});
    terminal_.Resize(height, width);
  }

  TextScreen& model() { return model_; }
  VtermScreen& terminal() { return terminal_; }
  std::string Differences() const {
    return DescribeDifferences(terminal_, model_, traits_.colours);
  }

 private:
  TerminalTraits traits_;
  OwnedScreen model_;
  TerminalOutput output_;
  VtermScreen terminal_;
};

// A text of length cells whose characters differ from their neighbours, so
// that a text cut or shifted in the wrong place shows.
std::string Numbered(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

struct Step {
  std::string name;
  std::function<void(Rig&)> act;
};

// A show of console operations for a screen of this width and height: blink,
// every code page 437 byte, blank, cut and full-width lines, clears, and lines
// that scroll at the last row in one attribute after another.
std::vector<Step> Operations(int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  std::vector<Step> steps;
  const auto add = [&](std::string name, std::function<void(Rig&)> act) {
    steps.push_back({std::move(name), std::move(act)});
  };
  add("clear in blinking yellow on blue", [](Rig& rig) { rig.Clear(); });
  add("a blinking line", [](Rig& rig) { rig.WriteLine("Blinking"); });
  add("background red, blink kept", [](Rig& rig) {
    rig.model().SetBackground(4);
    rig.WriteLine("Still blinking");
  });
  add("foreground white, blink off", [](Rig& rig) {
    rig.model().SetForeground(15);
    rig.WriteLine("White on red");
  });
  add("clear in light grey on black", [](Rig& rig) {
    rig.model().SetForeground(7);
    rig.model().SetBackground(0);
    rig.Clear();
  });
  // All 256 bytes in pieces as wide as the screen, each piece in its own attribute.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (std::size_t start = 0, piece = 0; start < every_byte.size(); start += w, ++piece) {
    const std::string text = every_byte.substr(start, w);
    add("code page 437 bytes from " + std::to_string(start), [text, piece](Rig& rig) {
      rig.model().SetForeground(static_cast<console::Colour>((piece * 5 + 9) % 16));
      rig.model().SetBackground(static_cast<console::Colour>(piece % 8));
      rig.WriteLine(text);
    });
  }
  add("a blank line in cyan", [](Rig& rig) {
    rig.model().SetBackground(3);
    rig.WriteLine("");
  });
  add("a text longer than the screen, cut",
      [text = Numbered(w + 7)](Rig& rig) { rig.WriteLine(text); });
  add("a text exactly as wide as the screen",
      [text = Numbered(w)](Rig& rig) { rig.WriteLine(text); });
  add("a line after the full-width one", [](Rig& rig) { rig.WriteLine("Next"); });
  add("lines down to the last row", [height](Rig& rig) {
    rig.model().SetForeground(10);
    rig.model().SetBackground(0);
    while (rig.model().cursor().row + 1 < height) rig.WriteLine("Filler");
  });
  // Each scroll brings in a row in the attribute current at the line end.
  struct ScrollingLine {
    std::string_view name;
    console::Colour foreground, background;
    std::size_t length;
  };
  const std::array<ScrollingLine, 7> scrolling = {{
      {"short, light red on brown", 12, 6, 5},
      {"blank, on magenta", 0, 5, 0},
      {"full width, white on light grey", 15, 7, w},
      {"cut, blue on green", 1, 2, w + 3},
      {"blank, black on black", 0, 0, 0},
      {"blank, light grey on black", 7, 0, 0},
      {"short, dark grey on blue", 8, 1, 3},
  }};
  for (const ScrollingLine& line : scrolling) {
    add("scrolling at the last row: " + std::string(line.name), [line](Rig& rig) {
      rig.model().SetForeground(line.foreground);
      rig.model().SetBackground(line.background);
      rig.WriteLine(Numbered(line.length));
    });
  }
  add("clear in yellow on red after scrolling", [](Rig& rig) {
    rig.model().SetForeground(14);
    rig.model().SetBackground(4);
    rig.Clear();
  });
  add("a line on the cleared screen", [](Rig& rig) { rig.WriteLine("Cleared"); });
  return steps;
}

// Plays the operations, comparing after each; stops at the first difference.
void PlayOperations(const SizeCase& size, const TerminalTraits& traits) {
  Rig rig(size, traits, kBlinkingYellowOnBlue);
  for (const Step& step : Operations(size.width, size.height)) {
    step.act(rig);
    ASSERT_EQ(rig.Differences(), "") << "after " << step.name;
  }
}

TEST(TerminalOutputTest, TerminalShowsTheModelAfterEveryOperation) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(size.name);
    for (const TraitsCase& traits : kTraits) {
      SCOPED_TRACE(traits.name);
      PlayOperations(size, traits.traits);
    }
  }
}

// The stand-in for a terminal without background colour erase must show a cell
// left to the erase, or the rows without it would prove nothing.
TEST(TerminalOutputTest, StandInWithoutEraseShowsCellsLeftToTheErase) {
  OwnedScreen model({20, 2}, 0x17);
  TerminalOutput output({ColourMode::kStandard16, true});
  VtermScreen terminal(2, 20);
  output.Clear(model);
  for (int line = 0; line < 3; ++line) output.Line(model, model.WriteLine("Text"));

  FeedWithoutBackgroundColourErase(terminal, output.bytes());

  EXPECT_NE(DescribeDifferences(terminal, model, ColourMode::kStandard16), "");
}

// Garbage a terminal may have been left showing: text in colours and styles
// the PC has not, cursor moves and erases.
constexpr std::string_view kGarbage =
    "\x1b[1;4;7;31;45mgarbage\x1b[3;5H\x1b[38;2;9;9;9;48;5;200mmore garbage\x1b[2J"
    "\x1b[2;2Hstill more\x1b[K\x1b[3m\x1b[9;30Hend";

struct RepaintCase {
  std::string_view name;
  std::function<void(Rig&)> scramble;
};

const std::array<RepaintCase, 3> kRepaintCases = {{
    {"garbage over the screen", [](Rig& rig) { rig.terminal().Feed(kGarbage); }},
    {"resized to fewer columns and more rows",
     [](Rig& rig) {
       rig.Resize(rig.model().width() - 5, rig.model().height() + 3);
       rig.terminal().Feed(kGarbage);
     }},
    {"resized to more columns and fewer rows",
     [](Rig& rig) {
       rig.Resize(rig.model().width() + 9, std::max(rig.model().height() - 4, 1));
     }},
}};

void PlayRepaint(const SizeCase& size, const TerminalTraits& traits, const RepaintCase& repaint) {
  Rig rig(size, traits, kBlinkingYellowOnBlue);
  rig.Clear();
  rig.WriteLine("Blinking");
  rig.model().SetForeground(11);
  rig.model().SetBackground(5);
  rig.WriteLine(Numbered(static_cast<std::size_t>(size.width)));
  rig.WriteLine("");
  ASSERT_EQ(rig.Differences(), "") << "before the scramble";
  repaint.scramble(rig);

  rig.Repaint();
  ASSERT_EQ(rig.Differences(), "") << "after the repaint";

  // The encoder knows the terminal's colours again: lines after it come right.
  rig.WriteLine("After");
  rig.model().SetForeground(4);
  rig.WriteLine("After, red");
  EXPECT_EQ(rig.Differences(), "") << "after lines that follow the repaint";
}

TEST(TerminalOutputTest, RepaintRestoresTheModelOverAScrambledTerminal) {
  for (const SizeCase& size : kSizes) {
    SCOPED_TRACE(size.name);
    for (const TraitsCase& traits : kTraits) {
      SCOPED_TRACE(traits.name);
      for (const RepaintCase& repaint : kRepaintCases) {
        SCOPED_TRACE(repaint.name);
        PlayRepaint(size, traits.traits, repaint);
      }
    }
  }
}

// Keeps the pieces a long repaint hands on, and the largest.
class PieceRecorder final : public console::OutputPieces {
 public:
  void Take(std::string_view piece) override {
    bytes += piece;
    largest = std::max(largest, piece.size());
    ++count;
  }
  std::string bytes;
  std::size_t largest = 0;
  std::size_t count = 0;
};

// A repaint of a large screen goes out in pieces, each cut between two cells,
// that make exactly the repaint written whole: the buffer never holds more
// than a piece and a cell, however large the screen. So does a clear where
// the terminal does not erase in colour, which repaints.
TEST(TerminalOutputTest, LargeRepaintComesInPiecesThatMakeTheWhole) {
  // The longest bytes of one cell: a true-colour change of both colours and
  // blink, and a three-byte glyph.
  constexpr std::size_t kLongestCell = 48;
  for (const TraitsCase& traits : kTraits) {
    SCOPED_TRACE(traits.name);
    for (const bool clear : {false, true}) {
      SCOPED_TRACE(clear ? "a clear" : "a repaint");
      OwnedScreen model({300, 200}, kBlinkingYellowOnBlue);
      // Rows in colours of their own.
      for (int row = 0; row < 199; ++row) {
        model.SetForeground(static_cast<console::Colour>(row % 16));
        model.SetBackground(static_cast<console::Colour>(row % 8));
        model.WriteLine(Numbered(300));
      }
      TerminalOutput whole(traits.traits);
      PieceRecorder pieces;
      TerminalOutput in_pieces(traits.traits, &pieces);
      if (clear) {
        whole.Clear(model);
        in_pieces.Clear(model);
      } else {
        whole.Repaint(model);
        in_pieces.Repaint(model);
      }
      if (clear && traits.traits.background_colour_erase) {
        EXPECT_EQ(pieces.count, 0U);
        EXPECT_EQ(in_pieces.bytes(), whole.bytes());
        continue;
      }
      ASSERT_GT(whole.bytes().size(), 3 * TerminalOutput::kPieceSize);
      EXPECT_GE(pieces.count, 3U);
      EXPECT_LE(pieces.largest, TerminalOutput::kPieceSize + kLongestCell);
      EXPECT_LE(in_pieces.bytes().size(), TerminalOutput::kPieceSize + kLongestCell);
      EXPECT_EQ(pieces.bytes + std::string(in_pieces.bytes()), whole.bytes());
    }
  }
}

// The colour changes that combine the reset with anything: some terminals
// (mlterm) ignore the whole change where it holds a 24-bit colour.
std::string ResetsWithMore(std::string_view bytes) {
  std::string found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end == bytes.size() || bytes[end] != 'm') continue;
    const std::string_view parameters = bytes.substr(at + 2, end - at - 2);
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    if ((first.empty() || first == "0") && parameters.size() > first.size()) {
      found += "ESC[" + std::string(parameters) + "m ";
    }
  }
  return found;
}

// What libvterm shows, at each key wait and at the end, when it is fed the
// encoder's bytes for everything the show asked the fake device to show.
struct Checkpointed {
  std::string name;
  std::string differences;
  bool model_shows_text;
};

// `sent` gathers every byte the terminal was fed.
std::vector<Checkpointed> ReplayOnTerminal(const FakeDevice& device, const TerminalTraits& traits,
                                           std::string& sent) {
  TerminalOutput output(traits);
  VtermScreen display(25, 80);
  std::vector<Checkpointed> checkpoints;
  const auto checkpoint = [&](std::string name, const TextScreen& model) {
    bool model_shows_text = false;
    for (int row = 0; row < model.height(); ++row) {
      for (int column = 0; column < model.width(); ++column) {
        model_shows_text = model_shows_text || model.at(row, column).character != ' ';
      }
    }
    checkpoints.push_back(
        {std::move(name), DescribeDifferences(display, model, traits.colours), model_shows_text});
  };
  for (const Shown& shown : device.shown) {
    switch (shown.kind) {
      case Shown::kClear: output.Clear(shown.screen); break;
      case Shown::kLine: output.Line(shown.screen, shown.line); break;
      case Shown::kAll: output.Repaint(shown.screen); break;
      case Shown::kKeyWait:
        checkpoint("key wait " + std::to_string(checkpoints.size() + 1), shown.screen);
        break;
      case Shown::kPause: break;
    }
    sent += output.bytes();
    Deliver(output, display, traits);
  }
  if (!device.shown.empty()) checkpoint("end", device.shown.back().screen);
  return checkpoints;
}

TEST(TerminalOutputTest, TerminalShowsTheModelThroughTheWholeShow) {
  for (const TraitsCase& traits : kTraits) {
    SCOPED_TRACE(traits.name);
    OwnedScreen model({80, 25}, console::kLightGreyOnBlack);
    // A key of two codes (F1), then a key with a character.
    FakeDevice device;
    device.keys = {{KeyCodes{0, 0x3B}, {}}, {KeyCodes{' ', 0}, console::Milliseconds(5000)}};
    const ProgramEnded ended = fake::PlayShow(device, model);

    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.report, "");
    std::string sent;
    const auto checkpoints = ReplayOnTerminal(device, traits.traits, sent);
    ASSERT_EQ(checkpoints.size(), 3u);
    for (const auto& checkpoint : checkpoints) {
      EXPECT_TRUE(checkpoint.model_shows_text) << "at " << checkpoint.name;
      EXPECT_EQ(checkpoint.differences, "") << "at " << checkpoint.name;
    }
    EXPECT_EQ(ResetsWithMore(sent), "");
  }
}

TEST(TerminalOutputTest, ResetsStandAloneInARepaint) {
  for (const TraitsCase& traits : kTraits) {
    SCOPED_TRACE(traits.name);
    OwnedScreen model({80, 3}, kBlinkingYellowOnBlue);
    model.WriteLine("Blinking");
    TerminalOutput output(traits.traits);
    output.Repaint(model);
    output.Repaint(model);
    EXPECT_EQ(ResetsWithMore(output.bytes()), "");
  }
}

// Environments, each a list as a POSIX program's, and the colour mode they give.
TEST(TerminalOutputTest, ColourModeComesFromWhatTheTerminalDraws) {
  struct Case {
    std::string_view name;
    std::vector<const char*> environment;
    ColourMode expected;
  };
  const Case cases[] = {
      {"nothing set", {}, ColourMode::kStandard16},
      {"xterm", {"TERM=xterm"}, ColourMode::kStandard16},
      {"a 256-colour TERM", {"TERM=xterm-256color"}, ColourMode::kPalette256},
      {"COLORTERM truecolor",
       {"TERM=xterm-256color", "COLORTERM=truecolor"},
       ColourMode::kTrueColour},
      {"COLORTERM 24bit", {"TERM=xterm", "COLORTERM=24bit"}, ColourMode::kTrueColour},
      {"COLORTERM of another kind", {"TERM=xterm", "COLORTERM=rxvt-xpm"}, ColourMode::kStandard16},
      {"a variable whose name only begins with COLORTERM",
       {"TERM=xterm", "COLORTERM2=truecolor"},
       ColourMode::kStandard16},
      // GNU screen drops 24-bit colour changes: its TERM says what it draws.
      {"screen, COLORTERM from the terminal it started in",
       {"TERM=screen", "STY=1234.pts-0.host", "COLORTERM=truecolor"},
       ColourMode::kStandard16},
      {"screen with 256 colours, COLORTERM from outside",
       {"COLORTERM=truecolor", "STY=1234.pts-0.host", "TERM=screen.xterm-256color"},
       ColourMode::kPalette256},
      {"tmux inside screen, named as screen",
       {"TERM=screen", "STY=1.x", "TMUX=/tmp/t,1,0", "COLORTERM=truecolor"},
       ColourMode::kStandard16},
      // tmux converts 24-bit colour to what its own terminal draws.
      {"tmux",
       {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "COLORTERM=truecolor"},
       ColourMode::kTrueColour},
      {"tmux named as screen",
       {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0", "COLORTERM=truecolor"},
       ColourMode::kTrueColour},
      // STY left from a screen session, in a terminal that is not screen's.
      {"STY in another terminal",
       {"TERM=xterm-256color", "STY=1.x", "COLORTERM=truecolor"},
       ColourMode::kTrueColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> environment = c.environment;
    environment.push_back(nullptr);
    EXPECT_EQ(console::ColourModeFor(environment.data()), c.expected);
  }
}

}  // namespace
