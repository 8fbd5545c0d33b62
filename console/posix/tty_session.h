// The program's session on its controlling terminal: the terminal's modes, the
// signals that concern it, and the one place where the program waits, for
// keys and for room to write alike. Every mode it sets is undone on every way
// out, a crash included, and the keys left unread are dropped then.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <signal.h>
#include <termios.h>

// macOS's poll takes no terminal devices; its select does, so the session
// waits in select there. The tests build that wait on Linux too.
#if defined(__APPLE__) && !defined(TTY_WAIT_BY_SELECT)
#define TTY_WAIT_BY_SELECT 1
#endif
#ifdef TTY_WAIT_BY_SELECT
#include <sys/select.h>
#endif

namespace console {

// Signals taken since the last look, recorded by their handlers.
struct SessionSignals {
  bool stop = false;     // the suspend key (SIGTSTP)
  bool resumed = false;  // continued after a stop (SIGCONT)
  bool resized = false;  // SIGWINCH
  int terminate = 0;     // a signal whose default action ends the program, or 0
};

// What a wait found.
struct Readiness {
  bool input = false;      // the terminal has bytes to read, or has gone away
  bool output = false;     // the terminal has room for bytes
  bool signalled = false;  // a signal came: its record waits to be taken
};

class TtySession {
 public:
  TtySession() = default;
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Opens the controlling terminal and sets it up for the show: keys without
  // echo or line editing, the interrupt key live, lines never wrapped, reads
  // and writes that never block. On failure says why in `error` and leaves
  // everything as it was.
  bool Open(std::string& error);
  // Gives the terminal back its modes, colours and line wrapping, and drops
  // the keys nobody read. Waits for room for the few bytes that undo the
  // show's modes, unless the program is asked to end meanwhile. The program
  // ends right after: the signal handlers stay, and only record.
  void Restore();

  int fd() const { return fd_; }
  // The terminal's size in cells (columns, rows), or nothing where it does not say.
  std::optional<std::pair<int, int>> Size() const;

  // Waits until the terminal has input (if for_input), has room for output
  // (if for_output), a signal comes or the timeout runs out (none: no limit).
  Readiness Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input, bool for_output);
  // The signals recorded since the last look.
  SessionSignals TakeSignals();
  // Whether a signal's record waits to be taken: a wait for output may have
  // taken its wake-up, so a wait for keys must not sleep over it.
  static bool SignalsRecorded();
  // Whether the interrupt key (or SIGINT) has come since the session opened.
  static bool BreakRequested();
  // Whether the program is to end: a break, or a signal that ends it. A write
  // to a terminal that takes nothing more is not waited for then.
  static bool EndRequested();
  // The signal that ends the program, if one has come; else 0.
  static int TerminateSignal();
  // Whether bytes written so far may have left the terminal inside a control
  // sequence or a synchronized update: then giving it back first ends them.
  static void SetOutputUnsettled(bool unsettled);

  // Drops what the terminal has sent and the program has not read: read
  // first, since a paste longer than the kernel's queue comes in behind it.
  static void DropInput();

  // Stops the program as the suspend key asks, with the terminal's modes
  // given back meanwhile (the keys typed ahead stay where they are);
  // returns once continued, with the show's modes set again, and with the
  // signals that came while stopped.
  SessionSignals Stop();
  // Ends the program by this signal, as its default action does, after
  // giving the terminal back.
  [[noreturn]] void EndBySignal(int signal_number);
  // Ends the program by the signal the kernel sends when the terminal hangs
  // up, where it sends one to this program; returns where it does not.
  void EndAsHungUp();

 private:
  // Writes all of bytes, waiting for room, unless the program is asked to
  // end meanwhile; whether all went out.
  bool WriteWaiting(std::string_view bytes);

  int fd_ = -1;
  // The self-pipe: each signal handler writes a byte, and the wait wakes.
  int wake_read_ = -1;
  int wake_write_ = -1;
  termios show_modes_{};
  // The program leads the terminal's session and takes SIGHUP's default.
  bool hang_up_ends_ = false;
#ifdef TTY_WAIT_BY_SELECT
  // The descriptor sets of select, as many fd_sets in a row as the
  // descriptors' numbers need: a descriptor past FD_SETSIZE has its bit in
  // a later one.
  std::vector<fd_set> read_sets_;
  std::vector<fd_set> write_sets_;
#endif
};

}  // namespace console
