#include "console/ansi/terminal_output.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "console/ansi/show_modes.h"
#include "console/cp437.h"
#include "console/pc_palette.h"

namespace console {

namespace {

constexpr int Foreground(Attribute attribute) { return attribute & 0x0F; }
constexpr int Background(Attribute attribute) { return (attribute >> 4) & 0x07; }
constexpr bool Blinks(Attribute attribute) { return (attribute & 0x80) != 0; }

constexpr std::string_view kCursorHome = "\x1b[H";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kLineEnd = "\r\n";

// A terminal inside which COLORTERM, passed through from the terminal it was
// started from, says nothing of what it draws: it sets `variable`, and its
// TERM begins with `term_start`. There the colours are as many as its TERM
// names. GNU screen drops 24-bit colour changes; tmux converts them itself
// and needs no row.
struct ColourtermNotTheirs {
  std::string_view variable;
  std::string_view term_start;
};
constexpr std::array<ColourtermNotTheirs, 1> kColourtermNotTheirs = {{{"STY", "screen"}}};

// The value of an environment variable; empty where it is unset.
std::string_view Variable(const char* const* environment, std::string_view name) {
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') {
      return text.substr(name.size() + 1);
    }
  }
  return {};
}

}  // namespace

ColourMode ColourModeFor(const char* const* environment) {
  const std::string_view term = Variable(environment, "TERM");
  const std::string_view colorterm = Variable(environment, "COLORTERM");
  const bool colorterm_is_theirs = std::none_of(
      kColourtermNotTheirs.begin(), kColourtermNotTheirs.end(),
      [&](const ColourtermNotTheirs& row) {
        return !Variable(environment, row.variable).empty() && term.starts_with(row.term_start);
      });
  if (colorterm_is_theirs && (colorterm == "truecolor" || colorterm == "24bit")) {
    return ColourMode::kTrueColour;
  }
  if (term.find("256color") != std::string_view::npos) return ColourMode::kPalette256;
  return ColourMode::kStandard16;
}

TerminalOutput::TerminalOutput(TerminalTraits traits, OutputPieces* pieces)
    : traits_(traits), pieces_(pieces) {
  // Room for a whole repaint of a terminal of the PC's size and for a piece
  // of a larger one, so the show's writes never allocate.
  buffer_.reserve(1 << 16);
}

void TerminalOutput::Clear(const TextScreen& screen) {
  if (!traits_.background_colour_erase) {
    Repaint(screen);
    return;
  }
  Pen(screen.attribute());
  buffer_ += kCursorHome;
  buffer_ += kEraseScreen;
}

void TerminalOutput::Line(const TextScreen& screen, const LineWritten& line) {
  // After a scroll the text sits one row higher in the model; on a one-row
  // screen it has already scrolled away, as it will on the terminal.
  const int row = line.start.row - (line.scrolled ? 1 : 0);
  if (row >= 0) {
    for (int column = line.start.column; column < line.start.column + line.length; ++column) {
      const Cell& cell = screen.at(row, column);
      Pen(cell.attribute);
      Glyph(cell.character);
    }
  }
  if (!line.scrolled) {
    buffer_ += kLineEnd;
    return;
  }
  // The row that scrolls in shows the current attribute.
  Pen(screen.attribute());
  buffer_ += kLineEnd;
  if (!traits_.background_colour_erase) BlankRow(screen);
}

void TerminalOutput::Repaint(const TextScreen& screen) {
  // The terminal's colours are not known either: they are set afresh.
  pen_.reset();
  buffer_ += kBeginSynchronizedUpdate;
  buffer_ += kCursorHome;
  for (int row = 0; row < screen.height(); ++row) {
    if (row > 0) buffer_ += kLineEnd;
    for (int column = 0; column < screen.width(); ++column) {
      const Cell& cell = screen.at(row, column);
      Pen(cell.attribute);
      Glyph(cell.character);
      if (pieces_ != nullptr && buffer_.size() >= kPieceSize) {
        pieces_->Take(buffer_);
        buffer_.clear();
      }
    }
  }
  buffer_ += "\x1b[";
  Number(screen.cursor().row + 1);
  buffer_ += ';';
  Number(screen.cursor().column + 1);
  buffer_ += 'H';
  buffer_ += kEndSynchronizedUpdate;
}

void TerminalOutput::Pen(Attribute attribute) {
  if (pen_ == attribute) return;
  // From an unknown pen, reset first so that no bold or underline lingers.
  if (!pen_) buffer_ += kResetPen;
  buffer_ += "\x1b[";
  bool first = true;
  const auto separate = [&] {
    if (!first) buffer_ += ';';
    first = false;
  };
  if (!pen_ || Foreground(*pen_) != Foreground(attribute)) {
    separate();
    // Some terminals (the Linux console) take the bright forms 90-97 as bold
    // plus colour and keep the bold through a later 30-37: there a dark
    // colour after a bright one would stay bright. Normal intensity first
    // clears it; every terminal takes that alike.
    if (traits_.colours == ColourMode::kStandard16 && pen_ && Foreground(*pen_) >= 8 &&
        Foreground(attribute) < 8) {
      buffer_ += "22;";
    }
    ColourCode(30, Foreground(attribute));
  }
  if (!pen_ || Background(*pen_) != Background(attribute)) {
    separate();
    ColourCode(40, Background(attribute));
  }
  if (pen_ ? Blinks(*pen_) != Blinks(attribute) : Blinks(attribute)) {
    separate();
    Number(Blinks(attribute) ? 5 : 25);
  }
  buffer_ += 'm';
  pen_ = attribute;
}

// sgr_base is 30 for the foreground and 40 for the background.
void TerminalOutput::ColourCode(int sgr_base, int pc_colour) {
  const auto pc = static_cast<std::size_t>(pc_colour);
  switch (traits_.colours) {
    case ColourMode::kStandard16:
      // Bright colours as the terminal's bright set (90-97), not as bold.
      Number((pc < 8 ? sgr_base : sgr_base + 60) + kAnsiForPc[pc % 8]);
      return;
    case ColourMode::kPalette256:
      Number(sgr_base + 8);
      buffer_ += ";5;";
      Number(kPalette256ForPc[pc]);
      return;
    case ColourMode::kTrueColour:
      Number(sgr_base + 8);
      buffer_ += ";2;";
      Number(kPcPalette[pc].red);
      buffer_ += ';';
      Number(kPcPalette[pc].green);
      buffer_ += ';';
      Number(kPcPalette[pc].blue);
      return;
  }
}

void TerminalOutput::Glyph(std::uint8_t character) {
  buffer_ += kUtf8ForCp437[character].text();
}

void TerminalOutput::Number(int value) {
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  buffer_.append(digits.data(), result.ptr);
}

// Fills the row the cursor is on, for a terminal that does not fill it with
// the background colour itself, and returns to its start.
void TerminalOutput::BlankRow(const TextScreen& screen) {
  Pen(screen.attribute());
  buffer_.append(static_cast<std::size_t>(screen.width()), ' ');
  buffer_ += '\r';
}

}  // namespace console
