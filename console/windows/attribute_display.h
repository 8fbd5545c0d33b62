// The model drawn with the console's cell and attribute functions: every
// console has them, and the attribute word's low byte is the PC's attribute.
// The colours are the console's own 16.
#pragma once

#include <windows.h>

#include <array>

#include "console/windows/console_display.h"

namespace console {

class AttributeDisplay final : public ConsoleDisplay {
 public:
  // The model's cell (0, 0) is the buffer's cell at origin.
  AttributeDisplay(HANDLE output, COORD origin) : output_(output), origin_(origin) {}

  std::uint8_t ShowClear(const TextScreen& screen) override { return ShowAll(screen); }
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  std::uint8_t ShowAll(const TextScreen& screen) override;
  void MoveTo(Position window_start) override {
    origin_ = {static_cast<SHORT>(window_start.column), static_cast<SHORT>(window_start.row)};
  }

  // The widest row it draws.
  static constexpr int kLargestWidth = 1024;

 private:
  // Writes the model's cells of row, from column on, at the buffer's row at_row.
  bool WriteCells(const TextScreen& screen, int row, int column, int length, int at_row);
  bool ScrollUp(const TextScreen& screen);
  bool PlaceCursor(const TextScreen& screen);

  HANDLE output_;
  COORD origin_;
  std::array<CHAR_INFO, kLargestWidth> row_{};
};

}  // namespace console
