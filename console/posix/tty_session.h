// The program's session on its controlling terminal: the terminal's modes, the
// signals that concern it, and the one place where the program waits. Every
// mode it sets is undone on every way out, a crash included.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <signal.h>
#include <termios.h>

namespace console {

// Signals taken since the last look, recorded by their handlers.
struct SessionSignals {
  bool stop = false;     // the suspend key (SIGTSTP)
  bool resumed = false;  // continued after a stop (SIGCONT)
  bool resized = false;  // SIGWINCH
  int terminate = 0;     // SIGTERM, SIGHUP or SIGQUIT, or 0
};

class TtySession {
 public:
  TtySession() = default;
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Opens the controlling terminal and sets it up for the show: keys without
  // echo or line editing, the interrupt key live, lines never wrapped. On
  // failure says why in `error` and leaves everything as it was.
  bool Open(std::string& error);
  // Gives the terminal back its modes, colours and line wrapping, and drops
  // unread keys.
  void Restore();

  int fd() const { return fd_; }
  // The terminal's size in cells (columns, rows), or nothing where it does not say.
  std::optional<std::pair<int, int>> Size() const;

  // Waits until the terminal has input, a signal arrives or the timeout runs
  // out (none: no limit). The signals the session handles are taken only here.
  // Returns whether the terminal has input or has gone away.
  bool Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input);
  // Takes the signals that are waiting, without waiting, and returns those
  // recorded since the last look.
  SessionSignals TakeSignals();
  // The signals recorded since the last look, as a Wait just took them.
  SessionSignals RecordedSignals();
  // Whether the interrupt key (or SIGINT) has come since the session opened.
  static bool BreakRequested();

  // Stops the program as the suspend key asks, with the terminal's modes
  // given back meanwhile; returns once continued, with the show's modes set
  // again, and with the signals that came while stopped.
  SessionSignals Stop();
  // Ends the program by this signal, as its default action does, after
  // giving the terminal back.
  [[noreturn]] void EndBySignal(int signal_number);

 private:
  int fd_ = -1;
  termios saved_modes_{};
  termios show_modes_{};
  bool modes_set_ = false;
  sigset_t saved_mask_{};
  sigset_t wait_mask_{};
  bool signals_set_ = false;
};

}  // namespace console
