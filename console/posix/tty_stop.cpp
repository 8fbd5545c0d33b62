// Stop and continue: the suspend key's stop, the continue after any stop,
// and the events they are reported as.
#include <csignal>

#include "console/ansi/show_modes.h"
#include "console/posix/tty_session.h"

namespace console {

DeviceEvents TtySession::TakeEvents() {
  SessionSignals signals = signals_.Take();
  DeviceEvents events;
  bool stopped = false;
  // A stop asked for while continuing (a write of the continue waited for
  // room) stops the program again once that write is done.
  while (signals.stop && signals_.TerminateSignal() == 0) {
    // The keys typed ahead stay the show's, not the shell's while stopped.
    input_.Hold(fd());
    const Microseconds before = MonotonicNow();
    Stop();
    events.stopped += MonotonicNow() - before;
    stopped = true;
    // The continue that ended the stop is answered.
    const SessionSignals meanwhile = signals_.Take();
    signals.stop = meanwhile.stop;
    signals.resized = signals.resized || meanwhile.resized;
  }
  if (signals.resumed && !stopped && signals_.TerminateSignal() == 0) Resume();
  // A signal to end sent while stopped, as a shell's kill sends one before
  // it continues the job, is taken on continuing.
  EndIfAsked();
  // The shell has drawn on the screen meanwhile, and the size may have
  // changed; a terminal gone takes no repaint, and the write says so.
  if (stopped || signals.resumed || signals.resized || input_.TakeGone()) {
    events.repaint_needed = true;
    if (const auto size = Size()) events.new_size = console::Size{size->first, size->second};
  }
  events.break_requested = signals_.BreakRequested();
  return events;
}

void TtySession::Stop() {
  // The keys typed ahead stay queued: no flush here. (The suspend key itself
  // may have had the kernel drop the keys before it, as the terminal's
  // settings say.)
  const bool leave_written = !signals_.EndRequested() &&
                             WriteWaiting(kLeaveShowModes, false) == WriteOutcome::kWritten;
  GiveBackTerminal(leave_written, false);

  const struct sigaction record = RaiseWithDefaultAction(SIGTSTP);
  // Stopped here until continued.
  sigaction(SIGTSTP, &record, nullptr);

  // A signal to end sent while stopped (a shell's kill sends it before the
  // continue) leaves the terminal as the shell has it.
  if (signals_.TerminateSignal() == 0) Resume();
}

void TtySession::Resume() { EnterShowModes(); }

}  // namespace console
