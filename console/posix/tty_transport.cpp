#include "console/posix/tty_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace console {

std::uint8_t TtyTransport::Write(std::string_view bytes, bool more_follows) {
  // A read found the terminal gone: its writes may still be taken a moment,
  // until the kernel has hung it up.
  if (gone_) return kConsoleGone;
  switch (session_.Write(bytes, more_follows, [this] { HoldInput(); })) {
    case WriteOutcome::kWritten:
      return 0;
    case WriteOutcome::kEndRequested:
      if (const int signal_number = session_.TerminateSignal()) session_.EndBySignal(signal_number);
      // A break is acted on after this write: a terminal that takes nothing
      // more does not hold it up.
      return 0;
    case WriteOutcome::kTerminalGone:
      return kConsoleGone;
    case WriteOutcome::kFailed:
      break;
  }
  return kWriteFailed;
}

void TtyTransport::HoldInput() {
  std::array<std::uint8_t, 256> dropped{};
  // Bounded, for a terminal that never stops sending.
  for (int reads = 0; reads < 256; ++reads) {
    const bool room = held_count_ < held_.size();
    std::uint8_t* into = room ? held_.data() + held_count_ : dropped.data();
    const std::size_t size = room ? held_.size() - held_count_ : dropped.size();
    const ssize_t count = read(session_.fd(), into, size);
    // Nothing more now, or a terminal gone: the next write or read says so.
    if (count <= 0) return;
    if (room) held_count_ += static_cast<std::size_t>(count);
  }
}

std::size_t TtyTransport::Read(std::span<std::uint8_t> bytes) {
  if (held_count_ > 0) {
    const std::size_t count = std::min(bytes.size(), held_count_);
    std::memcpy(bytes.data(), held_.data(), count);
    std::memmove(held_.data(), held_.data() + count, held_count_ - count);
    held_count_ -= count;
    return count;
  }
  const ssize_t count = read(session_.fd(), bytes.data(), bytes.size());
  if (count > 0) return static_cast<std::size_t>(count);
  // End of file or an error: the terminal has gone away.
  if (count == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  return 0;
}

bool TtyTransport::TakeGone() {
  if (!gone_ || gone_taken_) return false;
  gone_taken_ = true;
  return true;
}

Microseconds TtyTransport::Now() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::microseconds>(since_start).count()};
}

bool TtyTransport::WaitForInput(std::optional<Microseconds> deadline) {
  if (held_count_ > 0) return true;
  // A signal that came while a write waited is an event already: that wait
  // took its wake-up, and only the record is left. So is a terminal gone.
  if (session_.SignalsRecorded() || (gone_ && !gone_taken_)) return false;
  std::optional<std::chrono::nanoseconds> timeout;
  // Against the clock's own nanoseconds, so that the wait ends at the
  // deadline and not up to a microsecond before it, which would take a
  // second wake-up to finish.
  if (deadline) {
    timeout = std::chrono::microseconds(deadline->count) -
              std::chrono::steady_clock::now().time_since_epoch();
  }
  // A signal comes first: its record is taken before more keys are read.
  // A terminal gone reads as input for ever: the wait is then for the deadline.
  const Readiness readiness = session_.Wait(timeout, !gone_, false);
  return readiness.input && !readiness.signalled;
}

DeviceEvents TtyTransport::TakeEvents() {
  SessionSignals signals = session_.TakeSignals();
  DeviceEvents events;
  bool stopped = false;
  // A stop asked for while continuing (a write of the continue waited for
  // room) stops the program again once that write is done.
  while (signals.stop && session_.TerminateSignal() == 0) {
    // The keys typed ahead stay the show's, not the shell's while stopped.
    HoldInput();
    const Microseconds before = Now();
    session_.Stop();
    events.stopped += Now() - before;
    stopped = true;
    // The continue that ended the stop is answered.
    const SessionSignals meanwhile = session_.TakeSignals();
    signals.stop = meanwhile.stop;
    signals.resized = signals.resized || meanwhile.resized;
  }
  if (signals.resumed && !stopped && session_.TerminateSignal() == 0) session_.Resume();
  // A signal to end sent while stopped, as a shell's kill sends one before
  // it continues the job, is taken on continuing.
  if (const int signal_number = session_.TerminateSignal()) session_.EndBySignal(signal_number);
  // The shell has drawn on the screen meanwhile, and the size may have
  // changed; a terminal gone takes no repaint, and the write says so.
  if (stopped || signals.resumed || signals.resized || TakeGone()) {
    events.repaint_needed = true;
    if (const auto size = session_.Size()) events.new_size = Size{size->first, size->second};
  }
  events.break_requested = session_.BreakRequested();
  return events;
}

void TtyTransport::DropInput() {
  held_count_ = 0;
  session_.DropInput();
}

void TtyTransport::Exit(std::uint8_t status, std::string_view report) {
  session_.Restore();
  // A signal to end that came meanwhile has the last word, as it would have
  // had a moment later; so has the hang-up signal of a terminal gone.
  if (status == kConsoleGone) session_.EndAsHungUp();
  if (const int signal_number = session_.TerminateSignal()) session_.EndBySignal(signal_number);
  WriteNow(STDOUT_FILENO, report);
  std::_Exit(status);
}

}  // namespace console
