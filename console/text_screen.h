// The text-screen model: a grid of cells, a cursor and a current attribute,
// with the effects of the console operations. It is the truth about what the
// screen shows; a display is made to match it and can be repainted from it.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"

namespace console {

// A text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
using Attribute = std::uint8_t;

// Light grey on black: the attribute of a display that has none to read.
inline constexpr Attribute kLightGreyOnBlack = 0x07;

struct Cell {
  std::uint8_t character = ' ';  // code page 437
  Attribute attribute = kLightGreyOnBlack;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Row and column from 0, row 0 at the top.
struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// What one WriteLine did to the grid, for a display to repeat it.
struct LineWritten {
  Position start;     // where the text began, before any scroll
  int length = 0;     // cells written; the text is cut at the right edge
  bool scrolled = false;  // the line end moved the whole screen up one row
};

class TextScreen {
 public:
  TextScreen(int width, int height, Attribute attribute);

  int width() const { return width_; }
  int height() const { return height_; }
  Position cursor() const { return cursor_; }
  Attribute attribute() const { return attribute_; }
  const Cell& at(int row, int column) const { return cells_[Index(row, column)]; }

  void Clear();
  void SetForeground(Colour colour);
  void SetBackground(Colour colour);
  LineWritten WriteLine(ScreenText text);
  // Takes a new size as a terminal does: rows leave at the top when it gets
  // shorter, and new cells are spaces in the current attribute.
  void Resize(int width, int height);

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column);
  }
  void ScrollUp();

  int width_;
  int height_;
  std::vector<Cell> cells_;
  Position cursor_;
  Attribute attribute_;
};

}  // namespace console
