// The built program run on a pseudo-terminal as a user's terminal runs it:
// keys typed on the terminal, its output judged by what libvterm shows, its
// exit status, and the terminal as the program leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <termios.h>

#include "console/cp437.h"
#include "console/exit_status.h"
#include "console/pc_palette.h"
#include "release_screen/texts.h"
#include "tests/pty_program.h"
#include "tests/show_on_terminal.h"
#include "tests/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using namespace release_screen::texts;
using console::Position;
using pty_test::ExitStatus;
using pty_test::kPcSize;
using pty_test::kQuiet;
using pty_test::kSceneTimeout;
using pty_test::Placement;
using pty_test::ProgramSetup;
using pty_test::PtyProgram;
using pty_test::RunConcurrently;
using pty_test::SameModes;
using pty_test::ShowOnTerminal;
using pty_test::TerminalSize;
using pty_test::Timeout;
using vterm_test::TerminalCell;
using vterm_test::TerminalColour;
using vterm_test::VtermScreen;



// PC colours by number, and what a cell shows when the program left the
// terminal's own colour in it.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kMagenta = 5;
constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kYellow = 14;
constexpr int kDefaultColour = -1;

// The lines the show writes up to its first key pause, the key pause's own
// two blank lines included, and then up to the second.
const std::vector<std::string_view> kUpToFirstKeyPause = {
    T01, T02, T02, T03, T04, T05, T06, T07, T08, T09, T10, T11,
    T12, T13, T14, T15, T16, T17, T17, T17, T17};
const std::vector<std::string_view> kMessageScene = {
    T18, T19, T20, T21, T22, T23, T24, T17, T17, T25, T26,
    T27, T28, T17, T17, T29, T30, T31, T17, T17, T17};

// A paste longer than the kernel's input queue (4 KB), ending in a command
// line: none of it may reach the shell.
const std::string kLongPaste = std::string(6000, '#') + "echo LEAKED\r";

std::vector<std::string_view> UpToSecondKeyPause() {
  std::vector<std::string_view> lines = kUpToFirstKeyPause;
  lines.insert(lines.end(), kMessageScene.begin(), kMessageScene.end());
  return lines;
}

std::u32string Glyphs(std::string_view cp437) {
  std::u32string glyphs;
  for (const char byte : cp437) glyphs += console::kCp437[static_cast<unsigned char>(byte)].code_point;
  return glyphs;
}

std::string Utf8(std::u32string_view text) {
  std::string utf8;
  for (const char32_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// The red, green and blue of xterm's 256-colour palette from entry 16 on.
std::array<int, 3> XtermRgb(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[static_cast<std::size_t>(cube / 36)], kLevels[static_cast<std::size_t>(cube / 6 % 6)],
          kLevels[static_cast<std::size_t>(cube % 6)]};
}

// The PC colour that a terminal colour shows. The standard colours count by
// their number (the user's palette decides their shade): ANSI order, red as
// 1 and blue as 4, then the bright set. Others count as the PC colour
// nearest to their red, green and blue.
int PcColourShown(const TerminalColour& colour) {
  constexpr std::array<int, 8> kPcForAnsi = {kBlack, 4, 2, 6, kBlue, kMagenta, 3, kLightGrey};
  std::array<int, 3> rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  switch (colour.kind) {
    case TerminalColour::Kind::kDefault:
      return kDefaultColour;
    case TerminalColour::Kind::kPalette:
      if (colour.index < 16) return kPcForAnsi[colour.index % 8] + (colour.index < 8 ? 0 : 8);
      rgb = XtermRgb(colour.index);
      break;
    case TerminalColour::Kind::kDirect:
      break;
  }
  int nearest = 0;
  int nearest_distance = 1 << 30;
  for (std::size_t pc = 0; pc < console::kPcPalette.size(); ++pc) {
    const console::PcColour& candidate = console::kPcPalette[pc];
    const int red = rgb[0] - candidate.red;
    const int green = rgb[1] - candidate.green;
    const int blue = rgb[2] - candidate.blue;
    if (const int distance = red * red + green * green + blue * blue; distance < nearest_distance) {
      nearest_distance = distance;
      nearest = static_cast<int>(pc);
    }
  }
  return nearest;
}

std::u32string RowText(const VtermScreen& screen, int row) {
  std::u32string text;
  for (int column = 0; column < screen.columns(); ++column) text += screen.CellAt(row, column).character;
  return text;
}

std::vector<TerminalCell> Cells(const VtermScreen& screen) {
  std::vector<TerminalCell> cells;
  for (int row = 0; row < screen.rows(); ++row) {
    for (int column = 0; column < screen.columns(); ++column) cells.push_back(screen.CellAt(row, column));
  }
  return cells;
}

// The text of every row and the cursor once these lines have been written
// from the top of a cleared screen of this size: each line cut at the right
// edge, the screen moving up one row at each line end on the last row.
struct Picture {
  std::vector<std::u32string> rows;
  Position cursor;
};

Picture PictureAfter(const std::vector<std::string_view>& lines, TerminalSize size) {
  const std::u32string blank(static_cast<std::size_t>(size.columns), U' ');
  // Every row the lines ever filled, and the cursor's row after them.
  std::vector<std::u32string> rows;
  for (const std::string_view line : lines) {
    std::u32string row = Glyphs(line).substr(0, blank.size());
    rows.push_back(row + blank.substr(row.size()));
  }
  rows.push_back(blank);
  const std::size_t first_shown = rows.size() > static_cast<std::size_t>(size.rows)
                                      ? rows.size() - static_cast<std::size_t>(size.rows)
                                      : 0;
  Picture picture;
  picture.rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first_shown), rows.end());
  picture.cursor = {static_cast<int>(picture.rows.size()) - 1, 0};
  picture.rows.resize(static_cast<std::size_t>(size.rows), blank);
  return picture;
}

testing::AssertionResult Shows(const VtermScreen& screen, const Picture& picture) {
  if (static_cast<std::size_t>(screen.rows()) != picture.rows.size()) {
    return testing::AssertionFailure() << "the screen has " << screen.rows() << " rows, the picture "
                                       << picture.rows.size();
  }
  for (int row = 0; row < screen.rows(); ++row) {
    const std::u32string shown = RowText(screen, row);
    if (shown != picture.rows[static_cast<std::size_t>(row)]) {
      return testing::AssertionFailure() << "row " << row + 1 << " shows \"" << Utf8(shown)
                                         << "\"\n  instead of \""
                                         << Utf8(picture.rows[static_cast<std::size_t>(row)]) << "\"";
    }
  }
  const Position cursor = screen.Cursor();
  if (cursor != picture.cursor) {
    return testing::AssertionFailure() << "the cursor is at row " << cursor.row + 1 << " column "
                                       << cursor.column + 1 << " instead of row " << picture.cursor.row + 1
                                       << " column " << picture.cursor.column + 1;
  }
  return testing::AssertionSuccess();
}

// Whether the cells from `column` on, `count` of them, show these PC colours.
// A space shows no foreground, so only its background counts.
testing::AssertionResult Coloured(const VtermScreen& screen, int row, int column, int count,
                                  int foreground, int background) {
  for (int at = column; at < column + count; ++at) {
    const TerminalCell cell = screen.CellAt(row, at);
    const int shown_foreground = PcColourShown(cell.foreground);
    const int shown_background = PcColourShown(cell.background);
    if (shown_background != background || (cell.character != U' ' && shown_foreground != foreground)) {
      return testing::AssertionFailure()
             << "row " << row + 1 << " column " << at + 1 << " shows colour " << shown_foreground << " on "
             << shown_background << " instead of " << foreground << " on " << background
             << " (-1: the terminal's default)";
    }
  }
  return testing::AssertionSuccess();
}

ProgramSetup ShowSetup(TerminalSize size = kPcSize, std::string term = "xterm-256color",
                   std::string colorterm = "") {
  ProgramSetup setup;
  setup.path = RELEASE_SCREEN_PATH;
  setup.size = size;
  setup.environment = {"TERM=" + term};
  if (!colorterm.empty()) setup.environment.push_back("COLORTERM=" + colorterm);
  return setup;
}

// Whether the program has drawn the picture and waits there.
testing::AssertionResult WaitsAt(ShowOnTerminal& run, const Picture& picture) {
  return run.WaitsShowing([&] { return Shows(run.screen, picture); });
}

// Whether some row shows this text.
bool RowShown(const VtermScreen& screen, const std::u32string& text) {
  for (int row = 0; row < screen.rows(); ++row) {
    if (RowText(screen, row) == text) return true;
  }
  return false;
}

// Waits until the message scene has begun, after the first key pause.
testing::AssertionResult ReachMessageScene(ShowOnTerminal& run) {
  if (const auto waits = WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)); !waits) return waits;
  run.program.Type("k");
  const std::u32string crest = PictureAfter({T18}, kPcSize).rows[0];
  if (run.program.WaitUntil([&] { return RowShown(run.screen, crest); }, kSceneTimeout)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the message scene did not begin";
}

// The end of an uninterrupted show: T32 on row 1 and every other cell
// blank, all light grey on black, the cursor on row 2.
void ExpectCreditScreen(ShowOnTerminal& run) {
  const TerminalSize size{run.screen.columns(), run.screen.rows()};
  EXPECT_TRUE(Shows(run.screen, PictureAfter({T32}, size)));
  for (int row = 0; row < size.rows; ++row) {
    EXPECT_TRUE(Coloured(run.screen, row, 0, size.columns, kLightGrey, kBlack));
  }
}

// Both key pauses answered with a key: the show runs to its end.
void RunToTheEnd(ShowOnTerminal& run) {
  ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
  run.program.Type(" ");
  ASSERT_TRUE(WaitsAt(run, PictureAfter(UpToSecondKeyPause(), kPcSize)));
  run.program.Type(" ");
  EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
}

struct WholeShowCase {
  std::string name;
  std::string term;
  std::string colorterm;
  int descriptors_in_use = 0;
  std::vector<std::string> more_environment = {};
};

// The whole show with a key at each pause, each scene in its glyphs and
// colours.
void ExpectWholeShow(const WholeShowCase& c) {
  ProgramSetup setup = ShowSetup(kPcSize, c.term, c.colorterm);
  setup.descriptors_in_use = c.descriptors_in_use;
  setup.environment.insert(setup.environment.end(), c.more_environment.begin(),
                           c.more_environment.end());
  ShowOnTerminal run(setup);

  ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
  EXPECT_EQ(RowText(run.screen, 0).substr(0, std::string_view(T01).size()), Glyphs(T01));
  EXPECT_EQ(run.screen.Cursor(), (Position{21, 0}));
  // Each title-screen text in its colours; every other cell keeps the
  // light grey on black of the first clear.
  struct Band {
    std::string_view text;
    int foreground;
    int background;
  };
  const std::array<Band, 17> bands = {{
      {T01, kYellow, kBlack},    {T02, kYellow, kBlack},    {T02, kYellow, kBlack},
      {T03, kLightBlue, kBlack}, {T04, kLightBlue, kMagenta}, {T05, kLightBlue, kBlue},
      {T06, kLightBlue, kBlue},  {T07, kLightBlue, kBlue},  {T08, kLightBlue, kBlue},
      {T09, kLightBlue, kBlue},  {T10, kLightBlue, kBlue},  {T11, kLightBlue, kBlue},
      {T12, kLightBlue, kBlue},  {T13, kLightBlue, kBlue},  {T14, kLightBlue, kBlue},
      {T15, kLightBlue, kBlue},  {T16, kLightBlue, kMagenta},
  }};
  for (int row = 0; row < kPcSize.rows; ++row) {
    const int length = row < static_cast<int>(bands.size())
                           ? static_cast<int>(bands[static_cast<std::size_t>(row)].text.size())
                           : 0;
    if (length > 0) {
      const Band& band = bands[static_cast<std::size_t>(row)];
      EXPECT_TRUE(Coloured(run.screen, row, 0, length, band.foreground, band.background));
    }
    EXPECT_TRUE(Coloured(run.screen, row, length, kPcSize.columns - length, kLightGrey, kBlack));
  }
  run.program.Type(" ");

  // The title screen has moved up 18 rows: T18 on row 4, the cursor on
  // row 25; the message in yellow, everything on black.
  ASSERT_TRUE(WaitsAt(run, PictureAfter(UpToSecondKeyPause(), kPcSize)));
  EXPECT_EQ(RowText(run.screen, 3), std::u32string(38, U' ') + U"▄▄▄▄" + std::u32string(38, U' '));
  EXPECT_EQ(run.screen.Cursor(), (Position{24, 0}));
  for (int row = 0; row < kPcSize.rows; ++row) {
    EXPECT_TRUE(Coloured(run.screen, row, 0, kPcSize.columns, kYellow, kBlack));
  }
  run.program.Type("x");

  EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
  ExpectCreditScreen(run);
}

TEST(ProgramOnTerminalTest, RunsTheWholeShowWithAKeyAtEachPause) {
  const std::vector<WholeShowCase> cases = {
      {"256 colours", "xterm-256color", ""},
      {"24-bit colour", "xterm-256color", "truecolor"},
      {"16 colours", "xterm", ""},
      {"no background colour erase", "screen-256color", ""},
      // The colours and the glyphs are the show itself.
      {"NO_COLOR set, a locale that is not UTF-8", "xterm-256color", "", 0,
       {"NO_COLOR=1", "LANG=C", "LC_ALL=C"}},
  };
  RunConcurrently<WholeShowCase>(cases, ExpectWholeShow);
}

// A parent that leaks descriptors: the program's own are numbered past 1024.
TEST(ProgramOnTerminalTest, RunsTheWholeShowOnADescriptorPast1024) {
  constexpr int kLeakedDescriptors = 1100;
  if (!pty_test::CanLeaveDescriptorsOpen(kLeakedDescriptors)) {
    GTEST_SKIP() << "the descriptor limit is too low to leave " << kLeakedDescriptors << " open";
  }
  ExpectWholeShow({"the terminal's descriptor past 1024", "xterm-256color", "", kLeakedDescriptors});
}

TEST(ProgramOnTerminalTest, GivesTheTerminalItsModesBack) {
  enum class Ending { kWholeShow, kBreakAtFirstKeyPause, kBreakInMessageScene };
  struct Case {
    std::string name;
    Placement placement;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"after the whole show", Placement::kSessionLeader, Ending::kWholeShow},
      {"after a break at the first key pause", Placement::kSessionLeader, Ending::kBreakAtFirstKeyPause},
      {"after a break in the message scene", Placement::kSessionLeader, Ending::kBreakInMessageScene},
      {"after the whole show, as a foreground job", Placement::kForegroundJob, Ending::kWholeShow},
      {"after a break, as a foreground job", Placement::kForegroundJob, Ending::kBreakAtFirstKeyPause},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ProgramSetup setup = ShowSetup();
    setup.placement = c.placement;
    setup.adjust_modes = pty_test::UserSettings;
    ShowOnTerminal run(setup);
    switch (c.ending) {
      case Ending::kWholeShow:
        ASSERT_NO_FATAL_FAILURE(RunToTheEnd(run));
        break;
      case Ending::kBreakAtFirstKeyPause:
        ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
        run.program.Type("\x03");
        EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(255));
        break;
      case Ending::kBreakInMessageScene:
        ASSERT_TRUE(ReachMessageScene(run));
        run.program.Type("\x03");
        EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(255));
        break;
    }
    ASSERT_TRUE(run.program.HasEnded());
    EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
  });
}

// At a key pause the attribute is black on black: the break leaves "^C"
// unseen where the cursor waited, and nothing else changes.
TEST(ProgramOnTerminalTest, BreakAtTheFirstKeyPauseLeavesTheScreenAsItWas) {
  struct Case {
    std::string name;
    Placement placement;
    std::function<void(PtyProgram&)> press_break;
    std::function<void(termios&)> adjust_modes = {};
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", Placement::kSessionLeader, [](PtyProgram& program) { program.Type("\x03"); }},
      {"Ctrl-C to a foreground job", Placement::kForegroundJob,
       [](PtyProgram& program) { program.Type("\x03"); }},
      {"SIGINT from another process", Placement::kSessionLeader,
       [](PtyProgram& program) { program.Signal(SIGINT); }},
      // As a program that crashed in raw mode leaves it: the show turns the
      // interrupt key on, and gives the terminal back with it off.
      {"Ctrl-C on a terminal left with ISIG off", Placement::kSessionLeader,
       [](PtyProgram& program) { program.Type("\x03"); },
       [](termios& modes) { modes.c_lflag &= static_cast<tcflag_t>(~ISIG); }},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ProgramSetup setup = ShowSetup();
    setup.placement = c.placement;
    setup.adjust_modes = c.adjust_modes;
    ShowOnTerminal run(setup);
    ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
    const std::vector<TerminalCell> at_pause = Cells(run.screen);
    c.press_break(run.program);

    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(255));
    const std::vector<TerminalCell> at_end = Cells(run.screen);
    ASSERT_EQ(at_end.size(), at_pause.size());
    const std::size_t cursor_cell = 21 * static_cast<std::size_t>(kPcSize.columns);
    for (std::size_t i = 0; i < at_end.size(); ++i) {
      if (i == cursor_cell || i == cursor_cell + 1) continue;
      EXPECT_EQ(at_end[i], at_pause[i]) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
    }
    EXPECT_EQ(RowText(run.screen, 21).substr(0, 2), U"^C");
    EXPECT_TRUE(Coloured(run.screen, 21, 0, 2, kBlack, kBlack));
    EXPECT_EQ(run.screen.Cursor(), (Position{22, 0}));
    EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
  });
}

// In the message scene the attribute is yellow on black: the "^C" shows, at
// the start of the row where the cursor was. The interrupt key is seen
// behind a paste longer than the kernel's queue too: keys are read while
// the show paces its lines.
TEST(ProgramOnTerminalTest, BreakInTheMessageSceneShowsCaretC) {
  struct Case {
    std::string name;
    std::string typed_before;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", ""},
      {"Ctrl-C behind a paste longer than the kernel's queue", kLongPaste},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ShowOnTerminal run(ShowSetup());
    ASSERT_TRUE(ReachMessageScene(run));
    run.program.Type(c.typed_before + "\x03");

    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(255));
    const Position cursor = run.screen.Cursor();
    EXPECT_EQ(cursor.column, 0);
    ASSERT_GE(cursor.row, 1);
    EXPECT_EQ(RowText(run.screen, cursor.row - 1).substr(0, 2), U"^C");
    EXPECT_TRUE(Coloured(run.screen, cursor.row - 1, 0, 2, kYellow, kBlack));
    EXPECT_EQ(run.program.UnreadInput(), 0);
  });
}

// After a first key pause that took one press: the second waits for a key
// of its own, and the show ends.
void ExpectSecondKeyPauseAndEnd(ShowOnTerminal& run) {
  ASSERT_TRUE(WaitsAt(run, PictureAfter(UpToSecondKeyPause(), kPcSize)));
  run.program.Type(" ");
  EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
}

// A key that the terminal sends as several bytes is one press: the first
// key pause takes it whole, and the second waits for a key of its own.
TEST(ProgramOnTerminalTest, KeysOfSeveralBytesCountAsOnePress) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"cursor up", "\x1b[A"},
      {"F5", "\x1b[15~"},
      {"F1 in its SS3 form", "\x1bOP"},
      {"shift-F5, with a modifier", "\x1b[15;2~"},
      {"e acute in UTF-8", "\xc3\xa9"},
      {"a lone Esc", "\x1b"},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ShowOnTerminal run(ShowSetup());
    ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
    run.program.Type(c.bytes);
    ExpectSecondKeyPauseAndEnd(run);
  });
}

// A signal that comes between a key's bytes does not split the key: cursor
// up's last bytes come 20 ms after its first, well inside the 50 ms they
// have, with the signal halfway. A test for each signal, so that a run the
// machine stalled, skipped, leaves the other signal's verdict standing.
struct SignalBetweenBytesCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalBetweenBytesCase& test, std::ostream* out) { *out << test.name; }

class ASignalBetweenAKeysBytesTest : public testing::TestWithParam<SignalBetweenBytesCase> {};

TEST_P(ASignalBetweenAKeysBytesTest, LeavesItOnePress) {
  constexpr std::string_view kCursorUp = "\x1b[A";
  ShowOnTerminal run(ShowSetup());
  ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
  const auto typed_from = std::chrono::steady_clock::now();
  run.program.Type(kCursorUp.substr(0, 1));
  std::this_thread::sleep_for(10ms);
  run.program.Signal(GetParam().signal_number);
  std::this_thread::sleep_for(10ms);
  run.program.Type(kCursorUp.substr(1));
  // A machine stalled past the 50 ms splits the key rightly: no verdict then.
  if (std::chrono::steady_clock::now() - typed_from >= 40ms) {
    GTEST_SKIP() << "the key's bytes took too long to type";
  }
  ExpectSecondKeyPauseAndEnd(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, ASignalBetweenAKeysBytesTest,
                         testing::Values(SignalBetweenBytesCase{"AResizeSignal", SIGWINCH},
                                         SignalBetweenBytesCase{"AContinueSignal", SIGCONT}),
                         [](const testing::TestParamInfo<SignalBetweenBytesCase>& info) {
                           return std::string(info.param.name);
                         });

// Keys typed during the message scene wait for the second key pause, which
// takes the first of them; the rest are dropped, not left for the shell,
// however many there were.
TEST(ProgramOnTerminalTest, KeysTypedInTheMessageSceneAnswerTheSecondKeyPause) {
  struct Case {
    std::string name;
    std::vector<std::string> typed;
  };
  const std::vector<Case> cases = {
      {"two keys", {"a", "b"}},
      {"a paste longer than the kernel's queue", {kLongPaste}},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ShowOnTerminal run(ShowSetup());
    ASSERT_TRUE(ReachMessageScene(run));
    for (const std::string& keys : c.typed) run.program.Type(keys);

    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
    ExpectCreditScreen(run);
    EXPECT_EQ(run.program.UnreadInput(), 0);
  });
}

// The wipe reads no keys: one typed then is still on the terminal when the
// show ends, and the program drops it there.
TEST(ProgramOnTerminalTest, KeyTypedDuringTheWipeIsNotLeftForTheShell) {
  ShowOnTerminal run(ShowSetup());
  ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
  run.program.Type(" ");
  ASSERT_TRUE(WaitsAt(run, PictureAfter(UpToSecondKeyPause(), kPcSize)));
  run.program.Type(" ");
  // T18 leaves row 4 when the screen begins to move up.
  const std::u32string crest = PictureAfter({T18}, kPcSize).rows[0];
  ASSERT_TRUE(run.program.WaitUntil([&] { return RowText(run.screen, 3) != crest; }, kSceneTimeout));
  run.program.Type("z");

  EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
  ExpectCreditScreen(run);
  EXPECT_EQ(run.program.UnreadInput(), 0);
}

TEST(ProgramOnTerminalTest, RedirectedStandardOutputDoesNotCaptureTheShow) {
  ProgramSetup setup = ShowSetup();
  setup.standard_output_to_pipe = true;
  ShowOnTerminal run(setup);
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd(run));
  ExpectCreditScreen(run);
  EXPECT_EQ(run.program.standard_output(), "");
}

TEST(ProgramOnTerminalTest, WithoutATerminalEndsAtOnceSayingWhy) {
  const pty_test::DetachedRun run =
      pty_test::RunWithoutTerminal(RELEASE_SCREEN_PATH, {"TERM=xterm-256color"}, kSceneTimeout);
  EXPECT_EQ(run.status, ExitStatus::Exited(1));
  EXPECT_EQ(run.standard_output, "");
  ASSERT_FALSE(run.standard_error.empty());
  EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << run.standard_error;
}

// The show as it falls on another size: every row cut at the right edge,
// none wrapped, the screen moving up at its own last row.
TEST(ProgramOnTerminalTest, RunsOnTerminalsOfOtherSizes) {
  struct Case {
    std::string name;
    TerminalSize size;
  };
  const std::vector<Case> cases = {
      {"60x20", {60, 20}},
      {"132x43", {132, 43}},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ShowOnTerminal run(ShowSetup(c.size));
    ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, c.size)));
    run.program.Type(" ");
    ASSERT_TRUE(WaitsAt(run, PictureAfter(UpToSecondKeyPause(), c.size)));
    run.program.Type(" ");
    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
    ExpectCreditScreen(run);
  });
}

// A terminal resized in the middle of the show (the kernel sends SIGWINCH):
// the show goes on to its end, and the credit screen fills the new size.
TEST(ProgramOnTerminalTest, ResizeDuringTheShowKeepsItGoing) {
  struct Case {
    std::string name;
    TerminalSize size;
  };
  const std::vector<Case> cases = {
      {"larger", {100, 30}},
      {"smaller", {60, 20}},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ShowOnTerminal run(ShowSetup());
    ASSERT_TRUE(ReachMessageScene(run));
    run.screen.Resize(c.size.rows, c.size.columns);
    run.program.Resize(c.size);
    // Typed ahead for the second key pause.
    run.program.Type(" ");
    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
    ExpectCreditScreen(run);
  });
}

// The terminal closed under the program: it ends by itself, by the hang-up
// signal where the kernel sends it one (to the session's leader), printing
// nothing; else on finding the terminal gone, in a read or a write alike, as
// a failed line write: status 160 and the report at the first line write
// that failed, on the standard output (here a pipe, as under nohup: on the
// terminal gone it would reach nobody).
TEST(ProgramOnTerminalTest, EndsWhenTheTerminalHangsUp) {
  struct Case {
    std::string name;
    Placement placement;
    bool in_message_scene;
    ExitStatus status;
    // The report's start; none for no report at all.
    std::string report;
  };
  const std::vector<Case> cases = {
      {"at a key pause, leading the session", Placement::kSessionLeader, false,
       ExitStatus::KilledBy(SIGHUP), ""},
      {"in the message scene, leading the session", Placement::kSessionLeader, true,
       ExitStatus::KilledBy(SIGHUP), ""},
      // The key pause's read finds it: the show goes on to its next line.
      {"at a key pause, as a foreground job", Placement::kForegroundJob, false,
       ExitStatus::Exited(console::kConsoleGone), "Runtime error 160 at message scene line 1."},
      // A pause's read or a line's write finds it, whichever comes first.
      {"in the message scene, as a foreground job", Placement::kForegroundJob, true,
       ExitStatus::Exited(console::kConsoleGone), "Runtime error 160 at message scene line "},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    ProgramSetup setup = ShowSetup();
    setup.placement = c.placement;
    setup.standard_output_to_pipe = true;
    ShowOnTerminal run(setup);
    if (c.in_message_scene) {
      ASSERT_TRUE(ReachMessageScene(run));
    } else {
      ASSERT_TRUE(WaitsAt(run, PictureAfter(kUpToFirstKeyPause, kPcSize)));
    }
    run.program.HangUp();
    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), c.status);
    const std::string& report = run.program.standard_output();
    if (c.report.empty()) {
      EXPECT_EQ(report, "");
    } else {
      EXPECT_TRUE(report.starts_with(c.report) && report.ends_with(".\n") &&
                  report.find('\n') == report.size() - 1)
          << report;
    }
  });
}

}  // namespace
