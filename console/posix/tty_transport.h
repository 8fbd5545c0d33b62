// The byte transport of a POSIX machine's controlling terminal: writes and
// reads on it, the monotonic clock, and the session's signals as events.
#pragma once

#include "console/ansi/byte_transport.h"
#include "console/posix/tty_session.h"

namespace console {

// Output statuses and exit statuses of a failed write, chosen to read neither
// as success (0) nor as a break (255).
inline constexpr std::uint8_t kWriteFailed = 101;
inline constexpr std::uint8_t kTerminalGone = 160;

class TtyTransport final : public ByteTransport {
 public:
  explicit TtyTransport(TtySession& session) : session_(session) {}

  std::uint8_t Write(std::string_view bytes) override;
  std::size_t Read(std::span<std::uint8_t> bytes) override;
  Microseconds Now() override;
  bool WaitForInput(std::optional<Microseconds> deadline) override;
  // Acts on the signals taken: a stop (the program is held stopped here),
  // a request to end (which ends it); a continue or resize is reported.
  DeviceEvents TakeEvents() override;
  void DropInput() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  TtySession& session_;
  // Nothing has happened since the last wait took the signals.
  bool signals_just_taken_ = false;
};

}  // namespace console
