// The program's session on its controlling terminal: the terminal's modes, the
// signals that concern it, and the one place where the program waits. Every
// mode it sets is undone on the way out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <signal.h>
#include <termios.h>

namespace console {

class TtySession {
 public:
  TtySession() = default;
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Opens the controlling terminal and sets it up for the show: keys without
  // echo or line editing, the interrupt key live. On failure says why in
  // `error` and leaves everything as it was.
  bool Open(std::string& error);
  // Gives the terminal back its modes and drops unread keys.
  void Restore();

  int fd() const { return fd_; }
  // The terminal's size in cells, or nothing where it does not say.
  std::optional<std::pair<int, int>> Size() const;

  // Waits until the terminal has input, a signal arrives or the timeout runs
  // out (none: no limit). The signals the session handles are taken only here.
  // Returns whether the terminal has input or has gone away.
  bool Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input);
  // Takes any signal that is waiting, without waiting.
  void TakeSignals() { Wait(std::chrono::nanoseconds{0}, false); }

  // Whether the interrupt key (or SIGINT) has come since the session opened.
  static bool BreakRequested();

 private:
  int fd_ = -1;
  termios saved_modes_{};
  bool modes_set_ = false;
  sigset_t saved_mask_{};
  sigset_t wait_mask_{};
  bool signals_set_ = false;
  struct sigaction saved_interrupt_{};
};

}  // namespace console
