// The model drawn with VT sequences, for consoles that act on them (Windows
// Terminal, the console of Windows 10 and later): the ANSI layer's encoder in
// 24-bit colour, so that the PC's palette is exact whatever the console's own
// colour table. Keys still come as the console's key records.
#pragma once

#include <windows.h>

#include <string>

#include "console/ansi/terminal_output.h"
#include "console/windows/console_display.h"

namespace console {

class VtDisplay final : public ConsoleDisplay {
 public:
  explicit VtDisplay(HANDLE output);

  std::uint8_t ShowClear(const TextScreen& screen) override;
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  std::uint8_t ShowAll(const TextScreen& screen) override;
  // VT sequences place the cursor in the window, wherever it is.
  void MoveTo(Position) override {}

 private:
  // Writes out what the encoder holds, as UTF-16.
  std::uint8_t Flush();

  HANDLE output_;
  TerminalOutput encoder_;
  std::wstring text_;
};

}  // namespace console
