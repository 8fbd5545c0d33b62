/*
 * Plays the terminal in tests by feeding output bytes to libvterm and comparing the screen it ends
 * up with against the text-screen model. Bytes go in through Feed, which holds back a character
 * that is not yet whole; CellAt and Cursor then read libvterm's state back in plain types. Two
 * comparison functions walk the model's cells and return a readable list of differences, empty
 * when both agree. The colour mode passed to them must be the one the bytes were encoded with, as
 * it decides which terminal colours count as a match.
 */
#include "tests/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "console/pc_palette.h"

namespace vterm_test {

namespace {

// The kind has to be read first, because the conversion to RGB overwrites the colour in place; the
// parameter is a copy, so the caller's cell keeps its own. The default flag is tested before the
// index, as a default colour can carry an index or RGB value too.
TerminalColour ColourOf(const VTermScreen* screen, VTermColor colour) {
  TerminalColour result;
  if ((colour.type & VTERM_COLOR_DEFAULT_MASK) != 0) {
    result.kind = TerminalColour::Kind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = TerminalColour::Kind::kPalette;
    result.index = colour.indexed.idx;
  } else {
    result.kind = TerminalColour::Kind::kDirect;
  }
  vterm_screen_convert_color_to_rgb(screen, &colour);
  result.rgb = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  return result;
}

// The PC colour that a terminal's standard colour 0-15 stands for: the same
// eight in ANSI order, then their bright forms.
int PcColourForStandard(int index) {
  // Searches the PC-to-ANSI table backwards. Index 9 looks for 9 % 8 = 1; if that is found at PC
  // colour 4, the result is 4 + 8 = 12. No match gives -1, which equals no PC colour.
  for (int pc = 0; pc < 8; ++pc) {
    if (console::kAnsiForPc[static_cast<std::size_t>(pc)] == index % 8) {
      return index < 8 ? pc : pc + 8;
    }
  }
  return -1;
}

// Whether the terminal shows the PC colour as the encoder gives it in this
// mode. Standard colours are named by index, as the user's palette decides
// their shade. Entries from 16 on are read through the xterm palette the
// encoder chose from: libvterm's own cube has other levels.
bool ShowsPcColour(const TerminalColour& colour, int pc, console::ColourMode mode) {
  using Kind = TerminalColour::Kind;
  switch (mode) {
    // The limit of 16 is needed because the lookup works modulo 8: palette entry 17 would
    // otherwise pass for a bright standard colour.
    case console::ColourMode::kStandard16:
      return colour.kind == Kind::kPalette && colour.index < 16 &&
             PcColourForStandard(colour.index) == pc;
    case console::ColourMode::kPalette256:
      return colour.kind == Kind::kPalette && colour.index >= 16 &&
             console::Palette256Rgb(colour.index) ==
                 console::Palette256Rgb(console::kPalette256ForPc[static_cast<std::size_t>(pc)]);
    // RGB is filled in for palette colours too, so the kind is checked as well: a palette entry
    // that happens to have the right shade is not a direct colour.
    case console::ColourMode::kTrueColour: {
      const console::PcColour& want = console::kPcPalette[static_cast<std::size_t>(pc)];
      return colour.kind == Kind::kDirect && colour.rgb == Rgb{want.red, want.green, want.blue};
    }
  }
  return false;
}

std::string Describe(const TerminalColour& colour) {
  std::array<char, 40> text{};
  switch (colour.kind) {
    case TerminalColour::Kind::kDefault:
      return "default colour";
    case TerminalColour::Kind::kPalette:
      std::snprintf(text.data(), text.size(), "palette %d", colour.index);
      break;
    case TerminalColour::Kind::kDirect:
      std::snprintf(text.data(), text.size(), "#%02X%02X%02X", colour.rgb.red, colour.rgb.green,
                    colour.rgb.blue);
      break;
  }
  return text.data();
}

std::string Describe(char32_t character) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(character));
  return text.data();
}

std::string Describe(const TerminalCell& cell) {
  return Describe(cell.character) + " in " + Describe(cell.foreground) + " on " +
         Describe(cell.background) + (cell.blink ? ", blinking" : "") +
         (cell.other_style ? ", with another style" : "");
}

// Splits the attribute the same way as Shows, so that a message names what was compared: 0x9E is
// foreground 14 on background 1, blinking.
std::string Describe(const console::Cell& cell) {
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  return Describe(console::kCp437[cell.character].code_point) + " in " +
         std::string(console::kPcPalette[static_cast<std::size_t>(foreground)].name) + " on " +
         std::string(console::kPcPalette[static_cast<std::size_t>(background)].name) +
         ((cell.attribute & 0x80) != 0 ? ", blinking" : "");
}

std::string Describe(console::Position position) {
  return "row " + std::to_string(position.row) + ", column " + std::to_string(position.column);
}

// A space draws nothing in the foreground, so its foreground colour and blink may differ: a blank
// with attribute 0x0E matches one shown as 0x07. Its background must still be right, and so must
// the absence of other styles, since underline or reverse would be visible on a blank.
bool Shows(const TerminalCell& shown, const console::Cell& cell, console::ColourMode colours) {
  const char32_t character = console::kCp437[cell.character].code_point;
  const bool space = character == U' ';
  return shown.character == character && !shown.other_style &&
         ShowsPcColour(shown.background, (cell.attribute >> 4) & 0x07, colours) &&
         (space || (ShowsPcColour(shown.foreground, cell.attribute & 0x0F, colours) &&
                    shown.blink == ((cell.attribute & 0x80) != 0)));
}

}  // namespace

// The screen is obtained from the terminal, so terminal_ must be declared before screen_ in the
// class: members are initialised in declaration order, not in the order of this list.
VtermScreen::VtermScreen(int rows, int columns)
    : terminal_(vterm_new(rows, columns)),
      screen_(vterm_obtain_screen(terminal_)),
      rows_(rows),
      columns_(columns) {
  // UTF-8 has to be on before the first Feed, or libvterm would read a multi-byte character as
  // separate ones. The screen needs its reset before use.
  vterm_set_utf8(terminal_, 1);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it, so screen_ must not be released
// separately.
VtermScreen::~VtermScreen() { vterm_free(terminal_); }

void VtermScreen::Feed(std::string_view bytes) {
  // libvterm decodes a character split between two writes, after other text
  // in the first, as two replacement characters: the bytes of a character
  // not yet whole wait for the rest.
  unfinished_ += bytes;
  std::size_t whole = unfinished_.size();
  // Looks back for the last lead byte; three bytes suffice, as a character has at most four. After
  // "A" E2 96, the lead E2 is 2 bytes from the end but needs 3, so "A" is written and two bytes
  // wait. If the character is complete, length equals back and everything is written.
  for (std::size_t back = 1; back <= 3 && back <= unfinished_.size(); ++back) {
    const auto byte = static_cast<unsigned char>(unfinished_[unfinished_.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) whole = unfinished_.size() - back;
    break;
  }
  vterm_input_write(terminal_, unfinished_.data(), whole);
  // What stays here is put in front of the next bytes; until those arrive, the unfinished
  // character does not show up in CellAt.
  unfinished_.erase(0, whole);
}

// Rows come first here, while the model's Size has the width first. The stored counts must follow
// libvterm's size, as the comparisons below check them before reading cells.
void VtermScreen::Resize(int rows, int columns) {
  vterm_set_size(terminal_, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

TerminalCell VtermScreen::CellAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  TerminalCell result;
  // libvterm reports 0 for a cell that was erased or never written; the result then keeps the
  // character TerminalCell starts with.
  if (cell.chars[0] != 0) result.character = cell.chars[0];
  result.foreground = ColourOf(screen_, cell.fg);
  result.background = ColourOf(screen_, cell.bg);
  result.blink = cell.attrs.blink != 0;
  // Collects styles that a PC attribute cannot express. Any of them makes Shows fail, so
  // brightness faked with bold, for example, is reported even if the colour matches.
  result.other_style = cell.attrs.bold != 0 || cell.attrs.underline != 0 ||
                       cell.attrs.italic != 0 || cell.attrs.reverse != 0 ||
                       cell.attrs.strike != 0 || cell.attrs.font != 0;
  return result;
}

console::Position VtermScreen::Cursor() const {
  VTermPos position{};
  // The cursor is kept by libvterm's state layer, not by its screen layer. Rows and columns count
  // from 0, as in the model.
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return {position.row, position.col};
}

std::string DescribeDifferences(const VtermScreen& terminal, const console::TextScreen& model,
                                console::ColourMode colours) {
  // With unequal sizes the result is this one message, as a list of cells would only hide the
  // cause.
  if (terminal.rows() != model.height() || terminal.columns() != model.width()) {
    return "terminal is " + std::to_string(terminal.columns()) + "x" +
           std::to_string(terminal.rows()) + ", model " + std::to_string(model.width()) + "x" +
           std::to_string(model.height());
  }
  return DescribeDifferencesAtTopLeft(terminal, model, colours);
}

// Accepts a terminal larger than the model and compares the area they share from the top left;
// cells outside the model are not looked at.
std::string DescribeDifferencesAtTopLeft(const VtermScreen& terminal,
                                         const console::TextScreen& model,
                                         console::ColourMode colours) {
  // Must return here: the loops run over the model's size and would ask a smaller terminal for
  // cells it does not have.
  if (terminal.rows() < model.height() || terminal.columns() < model.width()) {
    return "terminal is " + std::to_string(terminal.columns()) + "x" +
           std::to_string(terminal.rows()) + ", smaller than the model's " +
           std::to_string(model.width()) + "x" + std::to_string(model.height());
  }
  constexpr int kCellsDescribed = 5;
  std::string differences;
  if (terminal.Cursor() != model.cursor()) {
    differences += "cursor: model at " + Describe(model.cursor()) + ", terminal at " +
                   Describe(terminal.Cursor()) + "\n";
  }
  int cells_differing = 0;
  for (int row = 0; row < model.height(); ++row) {
    for (int column = 0; column < model.width(); ++column) {
      const TerminalCell shown = terminal.CellAt(row, column);
      const console::Cell& cell = model.at(row, column);
      if (Shows(shown, cell, colours)) continue;
      // Counting goes on after the fifth description, so that the total is right: 12 differing
      // cells give five lines and then "12 cells differ in all". A wrong cursor has its own line
      // and is not counted.
      if (++cells_differing <= kCellsDescribed) {
        differences += Describe(console::Position{row, column}) + ": model " + Describe(cell) +
                       ", terminal " + Describe(shown) + "\n";
      }
    }
  }
  if (cells_differing > kCellsDescribed) {
    differences += std::to_string(cells_differing) + " cells differ in all\n";
  }
  return differences;
}

}  // namespace vterm_test
