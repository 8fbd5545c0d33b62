// Stop and continue, and the end by a signal.
#include <csignal>

#include <unistd.h>

#include "console/posix/tty_session.h"

namespace console {

void TtySession::Stop() {
  // The keys typed ahead stay queued: no flush here. (The suspend key itself
  // may have had the kernel drop the keys before it, as the terminal's
  // settings say.)
  const bool leave_written =
      !EndRequested() && Write(kLeaveSequence, false) == WriteOutcome::kWritten;
  GiveBackTerminal(leave_written, false);

  const struct sigaction record = RaiseWithDefaultAction(SIGTSTP);
  // Stopped here until continued.
  sigaction(SIGTSTP, &record, nullptr);

  // A signal to end sent while stopped (a shell's kill sends it before the
  // continue) leaves the terminal as the shell has it.
  if (TerminateSignal() == 0) Resume();
}

void TtySession::Resume() { EnterShowModes(); }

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
