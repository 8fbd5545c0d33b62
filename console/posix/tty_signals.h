// The signals that concern the session. Their handlers only record, and
// wake the session's wait through a self-pipe; the program acts on them at
// its waiting points and after each line write. The signals of a fault in
// the program itself give the terminal back at once instead, and go on.
#pragma once

#include <string>

#include <signal.h>

namespace console {

// Signals taken since the last look, recorded by their handlers.
struct SessionSignals {
  bool stop = false;     // the suspend key (SIGTSTP)
  bool resumed = false;  // continued (SIGCONT)
  bool resized = false;  // SIGWINCH
  int terminate = 0;     // a signal whose default action ends the program, or 0
};

class SignalPipe {
 public:
  // Makes the self-pipe and takes the signals: every one whose default
  // action ends the program, the suspend key, the continue and the resize.
  // A signal ignored at start stays ignored; one blocked at start is
  // unblocked, or it would never be answered. On failure says why in `error`.
  bool Open(std::string& error);
  // Closes the pipe. The handlers stay, and only record.
  void Close();

  // The pipe's end that the wait watches, and its emptying after a wake-up.
  int wake_fd() const { return read_end_; }
  void Drain();

  // The signals recorded since the last look.
  SessionSignals Take();
  // Whether a signal's record waits to be taken: a wait for output may have
  // taken its wake-up, so a wait for keys must not sleep over it.
  bool Recorded() const;
  // Whether the interrupt key (or SIGINT) has come since the session opened.
  bool BreakRequested() const;
  // The signal that ends the program, if one has come; else 0.
  int TerminateSignal() const;
  // Whether the program is to end: a break, or a signal that ends it.
  bool EndRequested() const;
  // Whether the signal has the session's handler.
  bool Answers(int signal_number) const { return sigismember(&answered_, signal_number) == 1; }

 private:
  int read_end_ = -1;
  sigset_t answered_{};
};

// Lets the signal's default action happen now, however it was handled or
// blocked; returns the action it had.
struct sigaction RaiseWithDefaultAction(int signal_number);

}  // namespace console
