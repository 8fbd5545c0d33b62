// The byte transport of a POSIX machine's controlling terminal: writes and
// reads on it, the monotonic clock, and the session's signals as events.
#pragma once

#include <array>

#include "console/ansi/byte_transport.h"
#include "console/exit_status.h"
#include "console/posix/tty_session.h"

namespace console {

// The largest grid the model takes; a larger terminal shows it at its top
// left. More than a full 8K screen holds in the PC's own 8x16 font (960x270);
// and only 1 MiB of cells, so that the program's peak memory stays under
// 2 MiB even there (a repaint is written out in pieces, never held whole).
inline constexpr Size kLargestGrid{1024, 512};

class TtyTransport final : public ByteTransport {
 public:
  explicit TtyTransport(TtySession& session) : session_(session) {}

  // Waits for room in the session's one wait, reading the keys meanwhile; a
  // signal to end ends the program there, and after a break what the
  // terminal does not take is dropped.
  std::uint8_t Write(std::string_view bytes, bool more_follows) override;
  std::size_t Read(std::span<std::uint8_t> bytes) override;
  Microseconds Now() override;
  bool WaitForInput(std::optional<Microseconds> deadline) override;
  // Acts on the signals taken: a stop (the program is held stopped here, as
  // often as it is asked to), a continue (the show's modes set again, held
  // stopped while in the background), a request to end (which ends it);
  // each but the last is reported, with a resize and a terminal gone, as a
  // display to repaint.
  DeviceEvents TakeEvents() override;
  void DropInput() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  // Reads what the terminal has sent into the held bytes, dropping what does
  // not fit: the kernel's queue never fills, so the interrupt key behind a
  // long paste is still seen.
  void HoldInput();

  // Whether a read has found the terminal gone, reported once as a display
  // to repaint: the repaint's write fails, and the show reports it.
  bool TakeGone();

  TtySession& session_;
  // Bytes read while the program did not ask for keys, oldest first.
  std::array<std::uint8_t, 1024> held_{};
  std::size_t held_count_ = 0;
  // A read found the terminal gone; its report has been taken.
  bool gone_ = false;
  bool gone_taken_ = false;
};

}  // namespace console
