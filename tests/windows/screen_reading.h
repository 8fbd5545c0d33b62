// A Windows console's window read back as the PC's cells: code page 437
// characters and attribute bytes, and the cursor.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace windows_test {

struct ConsolePicture {
  console::Size size;
  std::vector<console::Cell> cells;  // row by row
  console::Position cursor;

  const console::Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row * size.width + column)];
  }
};

// The window's cells as the PC's; a character code page 437 lacks reads as 0.
std::optional<ConsolePicture> ReadWindow(HANDLE output);

// The cells and cursor that differ, as text: empty when they agree.
std::string Differences(const ConsolePicture& shown, const ConsolePicture& expected);

}  // namespace windows_test
