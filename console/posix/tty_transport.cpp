#include "console/posix/tty_transport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

namespace console {

namespace {

// Writes all of bytes, through interruptions and short writes.
bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::uint8_t TtyTransport::Write(std::string_view bytes) {
  signals_just_taken_ = false;
  int error = 0;
  if (WriteAll(session_.fd(), bytes, error)) return 0;
  return error == EIO || error == ENXIO || error == EPIPE ? kTerminalGone : kWriteFailed;
}

std::size_t TtyTransport::Read(std::span<std::uint8_t> bytes) {
  const ssize_t count = read(session_.fd(), bytes.data(), bytes.size());
  if (count > 0) return static_cast<std::size_t>(count);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // End of file or an error: the terminal has gone away.
  Exit(kTerminalGone, {});
}

Microseconds TtyTransport::Now() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::microseconds>(since_start).count()};
}

bool TtyTransport::WaitForInput(std::optional<Microseconds> deadline) {
  std::optional<std::chrono::nanoseconds> timeout;
  // Against the clock's own nanoseconds, so that the wait ends at the
  // deadline and not up to a microsecond before it, which would take a
  // second wake-up to finish.
  if (deadline) {
    timeout = std::chrono::microseconds(deadline->count) -
              std::chrono::steady_clock::now().time_since_epoch();
  }
  const bool input = session_.Wait(timeout, true);
  signals_just_taken_ = true;
  return input;
}

DeviceEvents TtyTransport::TakeEvents() {
  // Right after a wait, the signals that came are those it took: no need to
  // look again.
  const SessionSignals signals =
      signals_just_taken_ ? session_.RecordedSignals() : session_.TakeSignals();
  signals_just_taken_ = false;
  int terminate = signals.terminate;
  DeviceEvents events;
  if (signals.stop && terminate == 0) {
    const Microseconds before = Now();
    // A signal to end sent while stopped, as a shell's kill sends one before
    // it continues the job, is taken on continuing: no later wait would wake for it.
    terminate = session_.Stop().terminate;
    events.stopped = Now() - before;
  }
  if (terminate != 0) session_.EndBySignal(terminate);
  // The shell has drawn on the screen meanwhile, and the size may have changed.
  if (signals.stop || signals.resumed || signals.resized) {
    events.repaint_needed = true;
    if (const auto size = session_.Size()) events.new_size = Size{size->first, size->second};
  }
  events.break_requested = TtySession::BreakRequested();
  return events;
}

void TtyTransport::DropInput() { tcflush(session_.fd(), TCIFLUSH); }

void TtyTransport::Exit(std::uint8_t status, std::string_view report) {
  session_.Restore();
  if (!report.empty()) {
    int error = 0;
    WriteAll(STDOUT_FILENO, report, error);
  }
  std::_Exit(status);
}

}  // namespace console
