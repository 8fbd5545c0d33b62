// How the model reaches a Windows console: the device's Show operations, drawn
// either with the console's cell and attribute functions or with VT sequences.
#pragma once

#include <cstdint>

#include "console/device.h"

namespace console {

class ConsoleDisplay {
 public:
  // Each returns 0 or kWriteFailed, as the Device's Show operations.
  virtual std::uint8_t ShowClear(const TextScreen& screen) = 0;
  virtual std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) = 0;
  virtual std::uint8_t ShowAll(const TextScreen& screen) = 0;
  // The window now starts at this cell of the screen buffer (row and
  // column in the buffer), after a resize.
  virtual void MoveTo(Position window_start) = 0;

 protected:
  ~ConsoleDisplay() = default;
};

}  // namespace console
