#include "console/posix_terminal.h"

#include <cerrno>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

namespace console {

namespace {

// Writes all of bytes, through interruptions and short writes.
bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Bytes read from the terminal at a time: the key queue holds every key they
// can make.
constexpr std::size_t kReadSize = 32;

}  // namespace

// A resize that came meanwhile is taken after the write, at the look for a
// break: the repaint then shows the line at the new size.
std::uint8_t PosixTerminal::ShowClear(const TextScreen& screen) {
  output_.Clear(screen);
  return Flush();
}

std::uint8_t PosixTerminal::ShowLine(const TextScreen& screen, const LineWritten& line) {
  output_.Line(screen, line);
  return Flush();
}

std::uint8_t PosixTerminal::Flush() {
  int error = 0;
  const bool written = WriteAll(session_.fd(), output_.bytes(), error);
  output_.Drain();
  if (written) return 0;
  return error == EIO || error == ENXIO || error == EPIPE ? kTerminalGone : kWriteFailed;
}

void PosixTerminal::SleepUntil(Clock::time_point deadline) {
  for (auto now = Now(); now < deadline; now = Now()) {
    session_.Wait(deadline - now, false);
    // A stop does not eat into the pause: it keeps its remaining time.
    deadline += AttendTo(session_.RecordedSignals());
  }
}

std::optional<KeyCodes> PosixTerminal::WaitForKey() {
  for (;;) {
    if (BreakRequested()) return std::nullopt;
    if (key_count_ > 0) {
      const KeyCodes key = keys_[first_key_];
      first_key_ = (first_key_ + 1) % keys_.size();
      --key_count_;
      return key;
    }
    // Held bytes become keys of their own when nothing follows them in time.
    const auto timeout = decoder_.Pending()
                             ? std::optional<std::chrono::nanoseconds>(KeyDecoder::kSequenceTimeout)
                             : std::nullopt;
    if (session_.Wait(timeout, true)) {
      if (!ReadKeys()) Exit(kTerminalGone, {});
    } else if (timeout && AttendTo(session_.RecordedSignals()) == Clock::duration::zero()) {
      Queue(decoder_.Expire());
    }
  }
}

bool PosixTerminal::ReadKeys() {
  std::array<unsigned char, kReadSize> bytes{};
  const ssize_t count = read(session_.fd(), bytes.data(), bytes.size());
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  if (count == 0) return false;
  for (ssize_t i = 0; i < count; ++i) Queue(decoder_.Feed(bytes[static_cast<std::size_t>(i)]));
  return true;
}

void PosixTerminal::Queue(const DecodedKeys& keys) {
  for (std::size_t i = 0; i < keys.count && key_count_ < keys_.size(); ++i) {
    keys_[(first_key_ + key_count_) % keys_.size()] = keys.keys[i];
    ++key_count_;
  }
}

bool PosixTerminal::BreakRequested() {
  AttendTo(session_.TakeSignals());
  return TtySession::BreakRequested();
}

Terminal::Clock::duration PosixTerminal::AttendTo(const SessionSignals& signals) {
  int terminate = signals.terminate;
  Clock::duration stopped{};
  if (signals.stop && terminate == 0) {
    const auto before = Now();
    // A signal to end sent while stopped, as a shell's kill sends one before
    // it continues the job, is taken on continuing: no later wait would wake for it.
    terminate = session_.Stop().terminate;
    stopped = Now() - before;
  }
  if (terminate != 0) session_.EndBySignal(terminate);
  // The shell has drawn on the screen meanwhile, and the size may have changed.
  if (signals.stop || signals.resumed || signals.resized) {
    TakeSize();
    output_.Repaint(screen_);
    Flush();
  }
  return stopped;
}

void PosixTerminal::TakeSize() {
  const auto size = session_.Size();
  if (size && (size->first != screen_.width() || size->second != screen_.height())) {
    screen_.Resize(size->first, size->second);
  }
}

void PosixTerminal::DiscardKeys() {
  tcflush(session_.fd(), TCIFLUSH);
  key_count_ = 0;
  decoder_ = KeyDecoder{};
}

void PosixTerminal::Exit(std::uint8_t status, std::string_view report) {
  session_.Restore();
  if (!report.empty()) {
    int error = 0;
    WriteAll(STDOUT_FILENO, report, error);
  }
  std::_Exit(status);
}

}  // namespace console
