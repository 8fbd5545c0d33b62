// The program's session on its controlling terminal, a file a behaviour:
// set-up and give-back here (tty_session.cpp, over the terminal's modes in
// tty_modes.*), stop and continue (tty_stop.cpp) and the end, by a signal
// too (tty_end.cpp); below them writing (tty_output.*), reading
// (tty_input.*), the signals' records (tty_signals.*) and the one wait, for
// keys and for room to write alike (tty_wait.h). Every mode it sets is undone
// on every way out, a crash included, and the keys left unread are dropped
// then.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/device.h"
#include "console/posix/tty_input.h"
#include "console/posix/tty_modes.h"
#include "console/posix/tty_output.h"
#include "console/posix/tty_signals.h"
#include "console/posix/tty_wait.h"

namespace console {

class TtySession {
 public:
  TtySession() = default;
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  // Opens the controlling terminal and sets it up for the show: keys without
  // echo or line editing, the interrupt key live, lines never wrapped, reads
  // and writes that never block. On failure says why in `error` and leaves
  // everything as it was; a signal to end that comes meanwhile ends the
  // program.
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
  // Whether a signal's record waits to be taken (see SignalPipe).
  bool SignalsRecorded() const { return signals_.Recorded(); }

  // Writes all of bytes as WriteWaitingForRoom does; 0 or the status of the
  // failure. A signal to end that comes meanwhile ends the program; after a
  // break what the terminal does not take is dropped.
  std::uint8_t Write(std::string_view bytes, bool more_follows);

  // The keys held while writing first, else one read of the terminal.
  std::size_t Read(std::span<std::uint8_t> bytes) { return input_.Read(fd(), bytes); }
  bool HasHeldInput() const { return !input_.empty(); }
  // Whether a read has found the terminal gone, and whether that is not
  // yet reported.
  bool TerminalGone() const { return input_.gone(); }
  bool GoneUnreported() const { return input_.GoneUntaken(); }
  // Drops what the terminal has sent and the program has not read.
  void DropInput() { input_.Drop(fd()); }

  // Acts on the signals recorded: a stop (the program is held stopped here,
  // as often as it is asked to), a continue (the show's modes set again,
  // held stopped while in the background), a request to end (which ends
  // it); each but the last is reported, with a resize and a terminal gone,
  // as a display to repaint. (tty_stop.cpp)
  DeviceEvents TakeEvents();

  // Ends the program if a signal to end has come, by that signal, as its
  // default action does, after giving the terminal back. (tty_end.cpp)
  void EndIfAsked();
  // Gives the terminal back, writes the report to the standard output and
  // ends with the status, unless a signal to end (or the hang-up signal of
  // a terminal gone) ends the program first.
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report);

 private:
  // Sets the show's modes and line wrapping on the terminal; held stopped
  // in the background until in the foreground, unless asked to end.
  bool EnterShowModes();
  // Writes all of bytes, waiting for room, unless the program is asked to
  // end meanwhile: the signals' side of the write.
  WriteOutcome WriteWaiting(std::string_view bytes, bool more_follows);
  // Stops the program as the suspend key asks, with the terminal's modes
  // given back meanwhile (the keys typed ahead stay where they are);
  // returns once continued, resumed as Resume does, unless a signal to end
  // came meanwhile. The signals that came are left recorded. (tty_stop.cpp)
  void Stop();
  // Sets the show's modes and line wrapping again after a continue, whoever
  // stopped the program: a shell gives the terminal its own when a job
  // stops. (The continue's handler has set the modes already, before
  // anything was written: in the background that held the program stopped
  // until it was in the foreground again.)
  void Resume();
  [[noreturn]] void EndBySignal(int signal_number);
  // Ends the program by the signal the kernel sends when the terminal hangs
  // up, where it sends one to this program; returns where it does not.
  void EndAsHungUp();

  SignalPipe signals_;
  HeldInput input_;
};

}  // namespace console
