#include "console/posix/tty_transport.h"

#include <chrono>

#include "console/posix/desktop_terminal.h"

namespace console {

bool TtyTransport::WaitForInput(std::optional<Microseconds> deadline) {
  if (session_.HasHeldInput()) return true;
  // A signal that came while a write waited is an event already: that wait
  // took its wake-up, and only the record is left. So is a terminal gone.
  if (session_.SignalsRecorded() || session_.GoneUnreported()) return false;
  std::optional<std::chrono::nanoseconds> timeout;
  // Against the clock's own nanoseconds, so that the wait ends at the
  // deadline and not up to a microsecond before it, which would take a
  // second wake-up to finish.
  if (deadline) {
    timeout = std::chrono::microseconds(deadline->count) -
              std::chrono::steady_clock::now().time_since_epoch();
  }
  // A terminal gone reads as input for ever: the wait is then for the
  // deadline. A signal comes first: its record is taken before more keys
  // are read.
  const Readiness readiness = session_.Wait(timeout, !session_.TerminalGone(), false);
  return readiness.input && !readiness.signalled;
}

[[noreturn]] void TtyTransport::Exit(std::uint8_t status, std::string_view report) {
  // The window opened for the show closes with the program: the credit stays until a key.
  if (status == 0 && InOwnWindow()) HoldUntilKey(*this);
  session_.Exit(status, report);
}

}  // namespace console
