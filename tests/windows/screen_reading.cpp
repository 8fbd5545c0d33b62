/*
 * Copies the visible part of a console's buffer into a ConsolePicture and compares two such
 * pictures. ReadWindow first asks where the window lies in the buffer, then reads just that
 * rectangle, so cells and cursor both count from the window's top left corner. Differences touches
 * no console and works on pictures from any source. Neither function keeps state between calls.
 */
#include "tests/windows/screen_reading.h"

#include <cstdio>

#include "console/cp437.h"

namespace windows_test {

namespace {

// At most this many differing cells are listed.
constexpr int kListedDifferences = 12;

std::string CellText(const console::Cell& cell) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%02X in 0x%02X", cell.character, cell.attribute);
  return text;
}

}  // namespace

std::optional<ConsolePicture> ReadWindow(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
  SMALL_RECT window = info.srWindow;
  // The window's edges are inclusive, hence the + 1: columns 0 to 79 make a width of 80.
  const console::Size size{window.Right - window.Left + 1, window.Bottom - window.Top + 1};
  std::vector<CHAR_INFO> read(static_cast<std::size_t>(size.width * size.height));
  if (!ReadConsoleOutputW(output, read.data(),
                          COORD{static_cast<SHORT>(size.width), static_cast<SHORT>(size.height)},
                          COORD{0, 0}, &window)) {
    return std::nullopt;
  }
  // The cursor comes in buffer coordinates: row 25 in a window whose top is 20 becomes row 5. The
  // subtraction uses info.srWindow because the read call writes back to window.
  ConsolePicture picture{
      size,
      {},
      {info.dwCursorPosition.Y - info.srWindow.Top, info.dwCursorPosition.X - info.srWindow.Left}};
  for (const CHAR_INFO& cell : read) {
    const auto character = console::Cp437ByteOf(cell.Char.UnicodeChar);
    // The attribute word's high byte holds the console's own flags.
    picture.cells.push_back(
        {character.value_or(0), static_cast<console::Attribute>(cell.Attributes & 0xFF)});
  }
  return picture;
}

std::string Differences(const ConsolePicture& shown, const ConsolePicture& expected) {
  // Sizes must match before the loops, which index both pictures by the bounds of shown.
  if (shown.size != expected.size) {
    return "size " + std::to_string(shown.size.width) + "x" + std::to_string(shown.size.height) +
           ", expected " + std::to_string(expected.size.width) + "x" +
           std::to_string(expected.size.height);
  }
  std::string differences;
  int count = 0;
  for (int row = 0; row < shown.size.height; ++row) {
    for (int column = 0; column < shown.size.width; ++column) {
      if (shown.at(row, column) == expected.at(row, column)) continue;
      // Counting goes on past the limit, so 30 differing cells give 12 lines and then the total of
      // 30.
      if (++count <= kListedDifferences) {
        differences += "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) +
                       ": " + CellText(shown.at(row, column)) + ", expected " +
                       CellText(expected.at(row, column)) + "\n";
      }
    }
  }
  if (count > kListedDifferences) differences += std::to_string(count) + " cells differ in all\n";
  if (shown.cursor != expected.cursor) {
    differences += "cursor at row " + std::to_string(shown.cursor.row + 1) + " column " +
                   std::to_string(shown.cursor.column + 1) + ", expected row " +
                   std::to_string(expected.cursor.row + 1) + " column " +
                   std::to_string(expected.cursor.column + 1) + "\n";
  }
  return differences;
}

}  // namespace windows_test
