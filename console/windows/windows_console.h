// The Device of a Windows console: the model drawn by a ConsoleDisplay, keys
// read as the console's key records into a bounded queue, waits on the input
// and the break key together, and the program's end.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "console/device.h"
#include "console/exit_status.h"
#include "console/key_queue.h"
#include "console/windows/console_display.h"
#include "console/windows/console_session.h"

namespace console {

class WindowsConsole final : public Device {
 public:
  WindowsConsole(ConsoleSession& session, ConsoleDisplay& display);
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  ~WindowsConsole();

  std::uint8_t ShowClear(const TextScreen& screen) override { return display_.ShowClear(screen); }
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override {
    return display_.ShowLine(screen, line);
  }
  std::uint8_t ShowAll(const TextScreen& screen) override { return display_.ShowAll(screen); }
  Microseconds Now() override;
  void Wait(std::optional<Microseconds> deadline, bool wake_on_key) override;
  DeviceEvents TakeEvents() override;
  std::optional<KeyCodes> TakeKey() override;
  void DiscardKeys() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  // Reads the records the console holds, without waiting, and queues the
  // keys among them.
  void ReadKeys();
  // Keeps the show's last picture on a console of the program's own, whose
  // window closes with the program, until a key is pressed or the window is
  // closed.
  void HoldTheLastPicture();
  // Where the window is in the screen buffer, if the console can be read.
  std::optional<SMALL_RECT> Window() const;
  // The window's new size, if it has changed since the last look.
  std::optional<Size> NewWindowSize();

  ConsoleSession& session_;
  ConsoleDisplay& display_;
  LARGE_INTEGER counts_per_second_{};
  // Wakes a timed wait at its deadline; none where the system has no
  // high-resolution timer.
  HANDLE timer_;
  Size window_size_;
  // The console's buffer changed size: the window may have too.
  bool resized_ = false;
  // Keys read and not yet taken.
  KeyQueue keys_;
};

}  // namespace console
