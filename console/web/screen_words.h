// The words a line of the screen shows, as text for a screen reader. A line
// of no letters or digits (blanks, ornaments) or one drawn with the block and
// line glyphs (a picture, whatever letters sit in it) has no words to read. A
// line of letters spaced one apart is read without the spacing, as words.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "console/text_screen.h"

namespace console {

class ScreenWords {
 public:
  // The longest line, 80 cells, each a character of up to 3 bytes in UTF-8.
  static constexpr std::size_t kCapacity = 80 * 3;

  // The cells' words, without the blanks around them; empty for none.
  explicit ScreenWords(std::span<const Cell> cells);

  // The words of the line just written on the screen; none where its line
  // end on the last row has moved it up and off the screen.
  static ScreenWords OfLine(const TextScreen& screen, const LineWritten& line);

  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  void Append(char32_t character);

  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace console
