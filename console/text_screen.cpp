#include "console/text_screen.h"

#include <algorithm>

namespace console {

TextScreen::TextScreen(int width, int height, Attribute attribute)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
             Cell{' ', attribute}),
      attribute_(attribute) {}

void TextScreen::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  cursor_ = {};
}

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
    cells_[Index(cursor_.row, cursor_.column + static_cast<int>(i))] =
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
  std::move(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attribute_});
}

void TextScreen::Resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Rows that no longer fit leave at the top, keeping the cursor's row on screen.
  const int dropped = std::max(0, cursor_.row + 1 - height);
  std::vector<Cell> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                          Cell{' ', attribute_});
  for (int row = 0; row < height && row + dropped < height_; ++row) {
    for (int column = 0; column < std::min(width, width_); ++column) {
      cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(column)] = at(row + dropped, column);
    }
  }
  cells_ = std::move(cells);
  width_ = width;
  height_ = height;
  cursor_.row -= dropped;
  cursor_.column = std::min(cursor_.column, width_ - 1);
}

}  // namespace console
