// The device under a TextConsole: a display that is made to show the model, a
// clock to pace against, a keyboard, and the program's end. The seam runs one
// way: the core asks the device what happened (a break, a new size, a display
// that lost its picture) and acts on it itself; no device writes to the model.
//
// Freestanding, as the whole core: no heap, no exceptions, no library clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/exit_status.h"
#include "console/key_codes.h"
#include "console/microseconds.h"
#include "console/text_screen.h"

namespace console {

// What happened at the device since the core last asked.
struct DeviceEvents {
  // The break key was pressed.
  bool break_requested = false;
  // The display no longer shows the model (another program drew on it while
  // the show was stopped): the core has the device show all of it again.
  bool repaint_needed = false;
  // The display's new size; the model takes it and is shown again whole.
  std::optional<Size> new_size;
  // How long the program was held stopped: a pause does not count that time.
  Microseconds stopped{};
};

class Device {
 public:
  // The model was cleared: the display now shows it so. Each Show returns 0
  // or the error number of a failed write (kWriteFailed, kConsoleGone).
  virtual std::uint8_t ShowClear(const TextScreen& screen) = 0;
  // The model had a line written as described: the display repeats it.
  virtual std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) = 0;
  // Every cell and the cursor, whatever the display shows now.
  virtual std::uint8_t ShowAll(const TextScreen& screen) = 0;

  virtual Microseconds Now() = 0;
  // Waits until the deadline (none: no limit), or less when an event comes
  // or, if wake_on_key, when a key is queued. Keys typed meanwhile are queued
  // in the order typed.
  virtual void Wait(std::optional<Microseconds> deadline, bool wake_on_key) = 0;
  // What happened since the last call. It may take the program through a stop
  // the user asked for, and report it.
  virtual DeviceEvents TakeEvents() = 0;

  // The oldest key typed and not yet taken, if any.
  virtual std::optional<KeyCodes> TakeKey() = 0;
  // Drops every key typed and not yet taken.
  virtual void DiscardKeys() = 0;

  // Gives the display back as it was found (but for what the show drew),
  // writes the report, if any, to the standard output and ends the program.
  [[noreturn]] virtual void Exit(std::uint8_t status, std::string_view report) = 0;

 protected:
  ~Device() = default;
};

}  // namespace console
