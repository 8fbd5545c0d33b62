#include "console/web/screen_words.h"

#include <algorithm>
#include <cstdint>

#include "console/cp437.h"

namespace console {

namespace {

// Code page 437's shades, box drawing and block glyphs.
constexpr std::uint8_t kFirstPictureGlyph = 0xB0;
constexpr std::uint8_t kLastPictureGlyph = 0xDF;

bool IsLetterOrDigit(std::uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9');
}

bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == 0x00 || byte == 0xFF; }

}  // namespace

ScreenWords::ScreenWords(std::span<const Cell> cells) {
  // A wider line than the PC's is read to its 80th cell.
  cells = cells.first(std::min(cells.size(), kCapacity / 3));
  bool any_words = false;
  for (const Cell& cell : cells) {
    if (cell.character >= kFirstPictureGlyph && cell.character <= kLastPictureGlyph) return;
    any_words = any_words || IsLetterOrDigit(cell.character);
  }
  if (!any_words) return;
  std::size_t first = 0;
  std::size_t end = cells.size();
  while (IsBlank(cells[first].character)) ++first;
  while (IsBlank(cells[end - 1].character)) --end;
  for (std::size_t i = first; i < end; ++i) Append(kCp437CodePoints[cells[i].character]);
}

void ScreenWords::Append(char32_t character) {
  // Code page 437 shows characters of the Basic Multilingual Plane only:
  // three bytes of UTF-8 at most, which the capacity holds for every cell.
  if (character < 0x80) {
    bytes_[size_++] = static_cast<char>(character);
  } else if (character < 0x800) {
    bytes_[size_++] = static_cast<char>(0xC0 | (character >> 6));
    bytes_[size_++] = static_cast<char>(0x80 | (character & 0x3F));
  } else {
    bytes_[size_++] = static_cast<char>(0xE0 | (character >> 12));
    bytes_[size_++] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    bytes_[size_++] = static_cast<char>(0x80 | (character & 0x3F));
  }
}

}  // namespace console
