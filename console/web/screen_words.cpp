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

// Whether the cells are letters spaced one apart, as a title is drawn wide
// ("T A I R O"): no two letters or digits side by side, and two of them one
// blank apart. A reader given such a line spells it letter by letter.
bool IsLetterSpaced(std::span<const Cell> cells) {
  bool spaced = false;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (!IsLetterOrDigit(cells[i].character)) continue;
    if (IsLetterOrDigit(cells[i - 1].character)) return false;
    spaced = spaced || (i >= 2 && IsBlank(cells[i - 1].character) && IsLetterOrDigit(cells[i - 2].character));
  }
  return spaced;
}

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
  cells = cells.subspan(first, end - first);
  if (!IsLetterSpaced(cells)) {
    for (const Cell& cell : cells) Append(kCp437CodePoints[cell.character]);
    return;
  }
  // Its words without the spacing: a lone blank goes, a wider gap between
  // words is one space. The last cell is no blank, so each blank has a next.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!IsBlank(cells[i].character)) {
      Append(kCp437CodePoints[cells[i].character]);
    } else if (IsBlank(cells[i + 1].character)) {
      Append(' ');
      while (IsBlank(cells[i + 1].character)) ++i;
    }
  }
}

ScreenWords ScreenWords::OfLine(const TextScreen& screen, const LineWritten& line) {
  // A line end on the last row has moved the line up with the screen.
  const int row = line.start.row - (line.scrolled ? 1 : 0);
  if (row < 0) return ScreenWords({});
  return ScreenWords({&screen.at(row, line.start.column), static_cast<std::size_t>(line.length)});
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
