// The program's session on its controlling terminal: the terminal and its
// modes (tty_modes.*), the signals that concern it (tty_signals.*), the one
// place where the program waits, for keys and for room to write alike
// (tty_wait.*), and stop and continue (tty_stop.cpp). Every mode it sets is
// undone on every way out, a crash included, and the keys left unread are
// dropped then.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/posix/tty_modes.h"
#include "console/posix/tty_signals.h"
#include "console/posix/tty_wait.h"

namespace console {

// How a write that waits for room ended.
enum class WriteOutcome {
  kWritten,       // all of it went out
  kEndRequested,  // given up part way: the program is asked to end
  kTerminalGone,  // the terminal has gone away
  kFailed,        // another error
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

  int fd() const { return TerminalFd(); }
  // The terminal's size in cells (columns, rows), or nothing where it does not say.
  std::optional<std::pair<int, int>> Size() const;

  // Waits until the terminal has input (if for_input), has room for output
  // (if for_output), a signal comes or the timeout runs out (none: no limit).
  Readiness Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input, bool for_output);
  // Writes all of bytes, waiting for room in the one wait, unless the
  // program is asked to end meanwhile. While it waits, keys_came (if given)
  // is called when the terminal has sent bytes; else they stay queued.
  // more_follows: the bytes are a piece of a longer update, and the terminal
  // is left inside it until a later write finishes it.
  WriteOutcome Write(std::string_view bytes, bool more_follows,
                     const std::function<void()>& keys_came = nullptr);

  // The signals recorded since the last look.
  SessionSignals TakeSignals() { return signals_.Take(); }
  // See SignalPipe.
  bool SignalsRecorded() const { return signals_.Recorded(); }
  bool BreakRequested() const { return signals_.BreakRequested(); }
  int TerminateSignal() const { return signals_.TerminateSignal(); }
  bool EndRequested() const { return signals_.EndRequested(); }

  // Drops what the terminal has sent and the program has not read.
  void DropInput() { DropUnreadInput(); }

  // Stops the program as the suspend key asks, with the terminal's modes
  // given back meanwhile (the keys typed ahead stay where they are);
  // returns once continued, with the show's modes set again as Resume sets
  // them, unless a signal to end came meanwhile. The signals that came are
  // left recorded, a new stop's too.
  void Stop();
  // Sets the show's modes and line wrapping again after a continue, whoever
  // stopped the program: a shell gives the terminal its own when a job
  // stops. (The continue's handler has set the modes already, before
  // anything was written: in the background that held the program stopped
  // until it was in the foreground again.)
  void Resume();
  // Ends the program by this signal, as its default action does, after
  // giving the terminal back.
  [[noreturn]] void EndBySignal(int signal_number);
  // Ends the program by the signal the kernel sends when the terminal hangs
  // up, where it sends one to this program; returns where it does not.
  void EndAsHungUp();

 private:
  // Sets the show's modes and line wrapping on the terminal.
  bool EnterShowModes();

  SignalPipe signals_;
  TerminalWait wait_;
  // A write was given up part way: the terminal may be left anywhere in it.
  bool output_cut_ = false;
};

}  // namespace console
