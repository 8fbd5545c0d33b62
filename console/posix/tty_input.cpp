#include "console/posix/tty_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace console {

namespace {

// Reads all the terminal has sent now, read after read into the bytes that
// `room` gives, each read's count to `took`; bounded, for a terminal that
// never stops sending. Whether it found the terminal gone (end of file or
// an error). Async-signal-safe.
template <typename Room, typename Took>
bool ReadAllSent(int fd, Room room, Took took) {
  for (int reads = 0; reads < 256; ++reads) {
    const std::span<std::uint8_t> bytes = room();
    const ssize_t count = read(fd, bytes.data(), bytes.size());
    if (count > 0) took(static_cast<std::size_t>(count));
    if (count > 0 || (count < 0 && errno == EINTR)) continue;
    return count == 0 || errno != EAGAIN;
  }
  return false;
}

}  // namespace

void DropUnreadInput(int fd) {
  std::array<std::uint8_t, 512> dropped;
  ReadAllSent(fd, [&] { return std::span(dropped); }, [](std::size_t) {});
  tcflush(fd, TCIFLUSH);
}

void HeldInput::Hold(int fd) {
  std::array<std::uint8_t, 256> dropped;
  const auto into_held = [&] { return count_ < held_.size(); };
  const bool gone = ReadAllSent(
      fd, [&] { return into_held() ? std::span(held_).subspan(count_) : std::span(dropped); },
      [&](std::size_t count) {
        if (into_held()) count_ += count;
      });
  gone_ = gone_ || gone;
}

std::size_t HeldInput::Read(int fd, std::span<std::uint8_t> bytes) {
  if (count_ > 0) {
    const std::size_t count = std::min(bytes.size(), count_);
    std::memcpy(bytes.data(), held_.data(), count);
    std::memmove(held_.data(), held_.data() + count, count_ - count);
    count_ -= count;
    return count;
  }
  const ssize_t count = read(fd, bytes.data(), bytes.size());
  if (count > 0) return static_cast<std::size_t>(count);
  if (count == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  return 0;
}

void HeldInput::Drop(int fd) {
  count_ = 0;
  DropUnreadInput(fd);
}

bool HeldInput::TakeGone() {
  if (!gone_ || gone_taken_) return false;
  gone_taken_ = true;
  return true;
}

}  // namespace console
