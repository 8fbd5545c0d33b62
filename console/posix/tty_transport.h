// The byte transport of a POSIX machine's controlling terminal: the
// session's writes, reads, clock, wait and signals as the ANSI layer's
// transport. Each operation is the session's; only the deadline of the wait
// for keys is turned into the session's timeout here.
#pragma once

#include "console/ansi/byte_transport.h"
#include "console/posix/tty_session.h"

namespace console {

class TtyTransport final : public ByteTransport {
 public:
  explicit TtyTransport(TtySession& session) : session_(session) {}

  std::uint8_t Write(std::string_view bytes, bool more_follows) override {
    return session_.Write(bytes, more_follows);
  }
  std::size_t Read(std::span<std::uint8_t> bytes) override { return session_.Read(bytes); }
  Microseconds Now() override { return MonotonicNow(); }
  bool WaitForInput(std::optional<Microseconds> deadline) override;
  DeviceEvents TakeEvents() override { return session_.TakeEvents(); }
  void DropInput() override { session_.DropInput(); }
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  TtySession& session_;
};

}  // namespace console
