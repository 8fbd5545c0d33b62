// The text-screen model: a grid of cells, a cursor and a current attribute,
// with the effects of the console operations. It is the truth about what the
// screen shows; a display is made to match it and can be repainted from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.h"

namespace console {

// A text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
using Attribute = std::uint8_t;

// Light grey on black: the attribute of a display that has none to read.
inline constexpr Attribute kLightGreyOnBlack = 0x07;

// No default values, so that a backend's static storage for cells costs no
// bytes in the program file.
struct Cell {
  std::uint8_t character;  // code page 437
  Attribute attribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Row and column from 0, row 0 at the top.
struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A grid's size in cells.
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// What one WriteLine did to the grid, for a display to repeat it.
struct LineWritten {
  Position start;     // where the text began, before any scroll
  int length = 0;     // cells written; the text is cut at the right edge
  bool scrolled = false;  // the line end moved the whole screen up one row
};

// The cells live in storage that the backend supplies (a static array, or the
// machine's own video memory), so the model needs no heap: row after row from
// its start, each row as wide as the screen. Every size it takes is cut to
// `largest`, whose cells the storage must hold.
class TextScreen {
 public:
  TextScreen(std::span<Cell> storage, Size largest, Size size, Attribute attribute);
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Size size() const { return {width_, height_}; }
  Position cursor() const { return cursor_; }
  Attribute attribute() const { return attribute_; }
  const Cell& at(int row, int column) const { return cells_[Index(row, column)]; }

  void Clear();
  void SetForeground(Colour colour);
  void SetBackground(Colour colour);
  LineWritten WriteLine(ScreenText text);
  // Takes a new size as a terminal does: rows leave at the top when it gets
  // shorter, and new cells are spaces in the current attribute.
  void Resize(Size size);

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column);
  }
  void ScrollUp();

  Cell& cell(int row, int column) { return cells_[Index(row, column)]; }
  Size Cut(Size size) const;

  std::span<Cell> cells_;
  Size largest_;
  int width_ = 1;
  int height_ = 1;
  Position cursor_;
  Attribute attribute_;
};

}  // namespace console
