// What an ANSI/xterm-like terminal is reached through: bytes out, bytes in, a
// clock, one wait, and the events of the machine around it. A POSIX terminal
// device is one; a web page's terminal another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/device.h"

namespace console {

class ByteTransport {
 public:
  // Writes all of bytes; 0 or the error number of the failure. more_follows:
  // the bytes are a piece of a longer update that later writes finish, so
  // the terminal is left inside it until then.
  virtual std::uint8_t Write(std::string_view bytes, bool more_follows) = 0;
  // Reads what the terminal has sent, up to bytes.size() bytes, without
  // waiting; 0 when nothing has come. A terminal that has gone away is an
  // event: a display to repaint, whose write fails.
  virtual std::size_t Read(std::span<std::uint8_t> bytes) = 0;
  virtual Microseconds Now() = 0;
  // Waits until the terminal has sent bytes, the deadline passes (none: no
  // limit) or an event comes; returns whether bytes are there.
  virtual bool WaitForInput(std::optional<Microseconds> deadline) = 0;
  // What happened since the last call; it may hold the program stopped.
  virtual DeviceEvents TakeEvents() = 0;
  // Drops what the terminal has sent and the program has not read.
  virtual void DropInput() = 0;
  // Gives the terminal back, writes the report to the standard output and ends.
  [[noreturn]] virtual void Exit(std::uint8_t status, std::string_view report) = 0;

 protected:
  ~ByteTransport() = default;
};

}  // namespace console
