// The device under a TextConsole: a display that is made to show the model, a
// clock to pace against, a keyboard, the break request, and the program's end.
// The terminal on a POSIX machine is one; the tests' recording device another.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key_codes.h"
#include "console/text_screen.h"

namespace console {

class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  // The model was cleared: the display now shows it so. Returns 0 or the
  // error number of a failed write.
  virtual std::uint8_t ShowClear(const TextScreen& screen) = 0;
  // The model had a line written as described: the display repeats it.
  virtual std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) = 0;

  virtual Clock::time_point Now() = 0;
  // Sleeps until the deadline; keys stay queued, a break request is kept.
  virtual void SleepUntil(Clock::time_point deadline) = 0;

  // Waits for the next key; gives nothing once a break request ends the wait.
  virtual std::optional<KeyCodes> WaitForKey() = 0;
  // Whether the break key has been pressed since the program started.
  virtual bool BreakRequested() = 0;
  // Drops every key typed and not yet taken.
  virtual void DiscardKeys() = 0;

  // Gives the display back as it was found (but for what the show drew),
  // writes the report, if any, to the standard output and ends the program.
  [[noreturn]] virtual void Exit(std::uint8_t status, std::string_view report) = 0;

 protected:
  ~Terminal() = default;
};

}  // namespace console
