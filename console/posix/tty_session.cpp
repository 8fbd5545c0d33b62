#include "console/posix/tty_session.h"

#include <cerrno>
#include <cstring>

#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace console {

bool TtySession::Open(std::string& error) {
  if (!OpenTerminal(error)) return false;
  if (!signals_.Open(error)) {
    Restore();
    return false;
  }
  if (!EnterShowModes()) {
    // Asked to end while held stopped in the background, before the show began.
    if (const int signal_number = TerminateSignal()) EndBySignal(signal_number);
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
  // Held stopped in the background until in the foreground, unless asked to
  // end meanwhile.
  while (!SetShowModes()) {
    if (errno != EINTR || TerminateSignal() != 0) return false;
  }
  Write(kEnterSequence, false);
  return true;
}

void TtySession::Restore() {
  if (ShowModesSet()) {
    const bool leave_written = !OutputUnsettled() && !EndRequested() &&
                               Write(kLeaveSequence, false) == WriteOutcome::kWritten;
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

Readiness TtySession::Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input,
                           bool for_output) {
  const Readiness readiness = wait_.Wait(fd(), signals_.wake_fd(), timeout, for_input, for_output);
  if (readiness.signalled) signals_.Drain();
  return readiness;
}

WriteOutcome TtySession::Write(std::string_view bytes, bool more_follows,
                               const std::function<void()>& keys_came) {
  SetOutputUnsettled(true);
  while (!bytes.empty()) {
    switch (WriteSome(fd(), bytes)) {
      case WriteStep::kWent:
        break;
      case WriteStep::kFull:
        // A terminal that takes nothing more does not hold up the end.
        if (EndRequested()) {
          output_cut_ = true;
          return WriteOutcome::kEndRequested;
        }
        if (Wait(std::nullopt, keys_came != nullptr, true).input) keys_came();
        break;
      case WriteStep::kGone:
        return WriteOutcome::kTerminalGone;
      case WriteStep::kFailed:
        return WriteOutcome::kFailed;
    }
  }
  SetOutputUnsettled(more_follows || output_cut_);
  return WriteOutcome::kWritten;
}

}  // namespace console
