// The program's end: by a signal to end, by the hang-up signal of a terminal
// gone, or with a status and its report; the terminal given back first.
#include <csignal>
#include <cstdlib>

#include <unistd.h>

#include "console/exit_status.h"
#include "console/posix/tty_session.h"

namespace console {

void TtySession::EndIfAsked() {
  if (const int signal_number = signals_.TerminateSignal()) EndBySignal(signal_number);
}

void TtySession::Exit(std::uint8_t status, std::string_view report) {
  Restore();
  // A signal to end that came meanwhile has the last word, as it would have
  // had a moment later; so has the hang-up signal of a terminal gone.
  if (status == kConsoleGone) EndAsHungUp();
  EndIfAsked();
  WriteNow(STDOUT_FILENO, report);
  std::_Exit(status);
}

void TtySession::EndAsHungUp() {
  // The kernel's signal may come a moment after the terminal reads as gone;
  // it sends it to the session's leader, and only where SIGHUP ends it.
  if (signals_.Answers(SIGHUP) && getsid(0) == getpid()) EndBySignal(SIGHUP);
}

void TtySession::EndBySignal(int signal_number) {
  Restore();
  RaiseWithDefaultAction(signal_number);
  _exit(128 + signal_number);  // a signal whose default is to be ignored
}

}  // namespace console
