#include "console/posix/tty_session.h"

#include <cerrno>
#include <cstring>

#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "console/ansi/show_modes.h"
#include "console/exit_status.h"

namespace console {

bool TtySession::Open(std::string& error) {
  if (!OpenTerminal(error)) return false;
  if (!signals_.Open(error)) {
    Restore();
    return false;
  }
  if (!EnterShowModes()) {
    // Asked to end while held stopped in the background, before the show began.
    EndIfAsked();
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    Restore();
    return false;
  }
#ifdef __linux__
  // Paced lines wake on their deadline, not up to the default 50 us after it.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  return true;
}

bool TtySession::EnterShowModes() {
  while (!SetShowModes()) {
    if (errno != EINTR || signals_.TerminateSignal() != 0) return false;
  }
  WriteWaiting(kEnterShowModes, false);
  return true;
}

void TtySession::Restore() {
  if (ShowModesSet()) {
    const bool leave_written = !OutputUnsettled() && !signals_.EndRequested() &&
                               WriteWaiting(kLeaveShowModes, false) == WriteOutcome::kWritten;
    GiveBackTerminal(leave_written, true);
  }
  signals_.Close();
  CloseTerminal();
}

std::optional<std::pair<int, int>> TtySession::Size() const {
  winsize size{};
  if (ioctl(fd(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

WriteOutcome TtySession::WriteWaiting(std::string_view bytes, bool more_follows) {
  for (;;) {
    const WriteOutcome outcome = WriteWaitingForRoom(fd(), signals_.wake_fd(), bytes, more_follows,
                                                     signals_.EndRequested(), input_);
    if (outcome != WriteOutcome::kWoken) return outcome;
    // The signal's record stays for its event; only the wake-up is taken.
    signals_.Drain();
  }
}

std::uint8_t TtySession::Write(std::string_view bytes, bool more_follows) {
  // A read found the terminal gone: its writes may still be taken a moment,
  // until the kernel has hung it up.
  if (input_.gone()) return kConsoleGone;
  const WriteOutcome outcome = WriteWaiting(bytes, more_follows);
  // A break is acted on after this write: a terminal that takes nothing more
  // does not hold it up.
  if (outcome == WriteOutcome::kGivenUp) EndIfAsked();
  return WriteStatus(outcome);
}

Readiness TtySession::Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input,
                           bool for_output) {
  const Readiness readiness =
      WaitForTerminal(fd(), signals_.wake_fd(), timeout, for_input, for_output);
  if (readiness.signalled) signals_.Drain();
  return readiness;
}

}  // namespace console
