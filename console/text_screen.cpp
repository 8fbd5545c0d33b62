#include "console/text_screen.h"

#include <algorithm>

namespace console {

namespace {

// Moves cells to another place in the same storage, whether or not the two
// ranges overlap: std::copy may not write onto cells it has yet to read, so a
// move towards the end copies from the last cell back.
void MoveCells(std::span<Cell>::iterator first, std::span<Cell>::iterator last,
               std::span<Cell>::iterator to) {
  if (to < first) {
    std::copy(first, last, to);
  } else if (to > first) {
    std::copy_backward(first, last, to + (last - first));
  }
}

}  // namespace

TextScreen::TextScreen(std::span<Cell> storage, Size largest, Size size, Attribute attribute)
    : cells_(storage), largest_(largest), attribute_(attribute) {
  const Size cut = Cut(size);
  width_ = cut.width;
  height_ = cut.height;
  std::fill_n(cells_.begin(), width_ * height_, Cell{' ', attribute_});
}

// A zero or negative size becomes 1, so a last row and column exist; largest_ must be at least 1
// each way, as std::clamp requires.
Size TextScreen::Cut(Size size) const {
  return {std::clamp(size.width, 1, largest_.width), std::clamp(size.height, 1, largest_.height)};
}

void TextScreen::Clear() {
  std::fill_n(cells_.begin(), width_ * height_, Cell{' ', attribute_});
  cursor_ = {};
}

// Keeps only the background bits, so blink is cleared too: 0x9F with colour 2 gives 0x12.
void TextScreen::SetForeground(Colour colour) {
  attribute_ = static_cast<Attribute>((attribute_ & 0x70) | (colour & 0x0F));
}

void TextScreen::SetBackground(Colour colour) {
  attribute_ = static_cast<Attribute>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

LineWritten TextScreen::WriteLine(ScreenText text) {
  LineWritten written{cursor_, 0, false};
  const auto room = static_cast<std::size_t>(width_ - cursor_.column);
  const auto length = std::min(text.size(), room);
  for (std::size_t i = 0; i < length; ++i) {
    cell(cursor_.row, cursor_.column + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(text[i]), attribute_};
  }
  written.length = static_cast<int>(length);
  cursor_.column = 0;
  if (cursor_.row + 1 < height_) {
    ++cursor_.row;
  } else {
    ScrollUp();
    written.scrolled = true;
  }
  return written;
}

void TextScreen::ScrollUp() {
  const auto grid = cells_.begin() + width_ * height_;
  std::copy(cells_.begin() + width_, grid, cells_.begin());
  std::fill(grid - width_, grid, Cell{' ', attribute_});
}

void TextScreen::Resize(Size size) {
  const Size cut = Cut(size);
  // Rows that no longer fit leave at the top, keeping the cursor's row on screen.
  const int dropped = std::max(0, cursor_.row + 1 - cut.height);
  MoveCells(cells_.begin() + dropped * width_, cells_.begin() + width_ * height_, cells_.begin());
  const int kept_rows = std::min(cut.height, height_ - dropped);
  const int kept_columns = std::min(cut.width, width_);
  const Cell blank{' ', attribute_};
  // The rows are rearranged in place: narrower rows move down in memory and
  // are moved first to last, wider ones up and last to first, so that no row
  // is overwritten before it has moved.
  if (cut.width <= width_) {
    for (int row = 0; row < kept_rows; ++row) {
      const auto from = cells_.begin() + row * width_;
      MoveCells(from, from + kept_columns, cells_.begin() + row * cut.width);
    }
  } else {
    for (int row = kept_rows - 1; row >= 0; --row) {
      const auto from = cells_.begin() + row * width_;
      const auto to = cells_.begin() + row * cut.width;
      MoveCells(from, from + kept_columns, to);
      std::fill(to + kept_columns, to + cut.width, blank);
    }
  }
  std::fill(cells_.begin() + kept_rows * cut.width, cells_.begin() + cut.width * cut.height, blank);
  width_ = cut.width;
  height_ = cut.height;
  cursor_.row -= dropped;
  cursor_.column = std::min(cursor_.column, width_ - 1);
}

}  // namespace console
