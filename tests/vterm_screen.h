// An emulated terminal screen for tests: libvterm takes the bytes a program
// writes, and the cells it shows can be read back and set against the
// text-screen model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/ansi/terminal_output.h"
#include "console/text_screen.h"

struct VTerm;
struct VTermScreen;

namespace vterm_test {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A cell's colour as the terminal was told it: its default colour, an entry of
// its palette, or a direct red-green-blue colour.
struct TerminalColour {
  enum class Kind { kDefault, kPalette, kDirect };
  Kind kind = Kind::kDefault;
  std::uint8_t index = 0;  // the palette entry, for kPalette
  // libvterm's own red, green and blue for it. Its palette differs from
  // xterm's, so a palette colour is best judged by its index.
  Rgb rgb;
  friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

struct TerminalCell {
  char32_t character = U' ';  // an erased cell reads as a space
  TerminalColour foreground;
  TerminalColour background;
  bool blink = false;
  // Bold, underline, italic, reverse, strike-through or another font: styles
  // the PC text screen does not have.
  bool other_style = false;
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// A libvterm terminal of rows x columns, taking UTF-8. Its erases and scrolls
// fill cells with the current background colour (it cannot be told not to).
class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  TerminalCell CellAt(int row, int column) const;
  console::Position Cursor() const;

 private:
  VTerm* terminal_;
  VTermScreen* screen_;
  // The first bytes of a UTF-8 character whose rest has not come yet.
  std::string unfinished_;
  int rows_;
  int columns_;
};

// How the terminal shows the cells of the model in the given colour mode, and
// where it does not: "" when size, cursor and every cell agree, else the size
// or cursor difference and the first few cells that differ.
//
// A space shows only its background: its foreground and blink are invisible,
// and terminals differ in the foreground an erase leaves. So for spaces those
// two are not compared.
std::string DescribeDifferences(const VtermScreen& terminal, const console::TextScreen& model,
                                console::ColourMode colours);
// The same for a terminal at least as large as the model, in its top left
// corner of the model's size: where a program that takes the terminal for
// smaller than it is draws.
std::string DescribeDifferencesAtTopLeft(const VtermScreen& terminal,
                                         const console::TextScreen& model,
                                         console::ColourMode colours);

}  // namespace vterm_test
