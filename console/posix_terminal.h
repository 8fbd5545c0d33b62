// The Terminal under the console on a POSIX machine: the controlling
// terminal, drawn with ANSI/xterm control sequences, keys read from it.
#pragma once

#include <array>
#include <cstddef>

#include "console/key_decoder.h"
#include "console/terminal.h"
#include "console/terminal_output.h"
#include "console/tty_session.h"

namespace console {

// Output statuses and exit statuses of a failed write, chosen to read neither
// as success (0) nor as a break (255).
inline constexpr std::uint8_t kWriteFailed = 101;
inline constexpr std::uint8_t kTerminalGone = 160;

class PosixTerminal final : public Terminal {
 public:
  // The model is the screen's truth: the terminal repaints from it after a
  // stop and gives it the terminal's new size on a resize.
  PosixTerminal(TtySession& session, TextScreen& screen, TerminalTraits traits)
      : session_(session), screen_(screen), output_(traits) {}

  std::uint8_t ShowClear(const TextScreen& screen) override;
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  Clock::time_point Now() override { return Clock::now(); }
  void SleepUntil(Clock::time_point deadline) override;
  std::optional<KeyCodes> WaitForKey() override;
  bool BreakRequested() override;
  void DiscardKeys() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  // Acts on signals taken: a stop, a continue, a resize, a request to end.
  // Returns how long the program was stopped.
  Clock::duration AttendTo(const SessionSignals& signals);
  // Gives the model the terminal's size, if it changed.
  void TakeSize();
  // Writes out what the output holds; 0 or the status of the failure.
  std::uint8_t Flush();
  // Reads what the terminal has and decodes it into the key queue; false when
  // the terminal has gone away.
  bool ReadKeys();
  void Queue(const DecodedKeys& keys);

  TtySession& session_;
  TextScreen& screen_;
  TerminalOutput output_;
  KeyDecoder decoder_;
  // Keys decoded and not yet taken, oldest first.
  std::array<KeyCodes, 128> keys_{};
  std::size_t first_key_ = 0;
  std::size_t key_count_ = 0;
};

}  // namespace console
