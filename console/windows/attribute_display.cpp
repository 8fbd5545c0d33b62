#include "console/windows/attribute_display.h"

#include "console/cp437.h"

namespace console {

namespace {

SHORT Coordinate(int origin, int offset) { return static_cast<SHORT>(origin + offset); }

}  // namespace

std::uint8_t AttributeDisplay::ShowLine(const TextScreen& screen, const LineWritten& line) {
  bool written = true;
  // After a scroll the text sits one row higher in the model; it is written
  // where it was typed and then moves up with the screen. On a one-row screen
  // it has already scrolled away.
  const int row = line.start.row - (line.scrolled ? 1 : 0);
  if (row >= 0 && line.length > 0) {
    written = WriteCells(screen, row, line.start.column, line.length, line.start.row);
  }
  if (line.scrolled) written = ScrollUp(screen) && written;
  written = PlaceCursor(screen) && written;
  return written ? 0 : kWriteFailed;
}

std::uint8_t AttributeDisplay::ShowAll(const TextScreen& screen) {
  bool written = true;
  for (int row = 0; row < screen.height(); ++row) {
    written = WriteCells(screen, row, 0, screen.width(), row) && written;
  }
  written = PlaceCursor(screen) && written;
  return written ? 0 : kWriteFailed;
}

bool AttributeDisplay::WriteCells(const TextScreen& screen, int row, int column, int length,
                                  int at_row) {
  if (length > kLargestWidth) length = kLargestWidth;
  for (int i = 0; i < length; ++i) {
    const Cell& cell = screen.at(row, column + i);
    CHAR_INFO& out = row_[static_cast<std::size_t>(i)];
    out.Char.UnicodeChar = static_cast<WCHAR>(kCp437CodePoints[cell.character]);
    out.Attributes = cell.attribute;
  }
  SMALL_RECT region{Coordinate(origin_.X, column), Coordinate(origin_.Y, at_row),
                    Coordinate(origin_.X, column + length - 1), Coordinate(origin_.Y, at_row)};
  return WriteConsoleOutputW(output_, row_.data(), COORD{static_cast<SHORT>(length), 1},
                             COORD{0, 0}, &region) != 0;
}

// The whole screen up one row, the new last row filled with spaces in the
// current attribute. The console's own line feed would fill it with its
// default attribute instead.
bool AttributeDisplay::ScrollUp(const TextScreen& screen) {
  const int last = screen.height() - 1;
  if (last == 0) return WriteCells(screen, 0, 0, screen.width(), 0);
  const SMALL_RECT moved{origin_.X, Coordinate(origin_.Y, 1),
                         Coordinate(origin_.X, screen.width() - 1), Coordinate(origin_.Y, last)};
  const SMALL_RECT clip{origin_.X, origin_.Y, Coordinate(origin_.X, screen.width() - 1),
                        Coordinate(origin_.Y, last)};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = screen.attribute();
  return ScrollConsoleScreenBufferW(output_, &moved, &clip, origin_, &fill) != 0;
}

bool AttributeDisplay::PlaceCursor(const TextScreen& screen) {
  const COORD at{Coordinate(origin_.X, screen.cursor().column),
                 Coordinate(origin_.Y, screen.cursor().row)};
  return SetConsoleCursorPosition(output_, at) != 0;
}

}  // namespace console
