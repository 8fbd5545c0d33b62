// Reading what the terminal sends: the one bounded read of all it has sent
// so far, into the bytes the program holds or to drop them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace console {

// Drops what the terminal has sent and the program has not read: read
// first, since a paste longer than the kernel's queue comes in behind it,
// then the kernel's queue. Async-signal-safe.
void DropUnreadInput(int fd);

// Bytes read from the terminal while the program did not ask for keys,
// oldest first, and whether a read found the terminal gone.
class HeldInput {
 public:
  // Reads what the terminal has sent into the held bytes, dropping what does
  // not fit: the kernel's queue never fills, so the interrupt key behind a
  // long paste is still seen.
  void Hold(int fd);
  // The held bytes first, else one read of the terminal; 0 when nothing has come.
  std::size_t Read(int fd, std::span<std::uint8_t> bytes);
  bool empty() const { return count_ == 0; }
  // Drops the held bytes and what the terminal has sent.
  void Drop(int fd);

  // Whether a read has found the terminal gone.
  bool gone() const { return gone_; }
  // The same, once: the first time it is asked after a read found it.
  bool TakeGone();
  // Whether a read has found it gone and TakeGone has not said so yet.
  bool GoneUntaken() const { return gone_ && !gone_taken_; }

 private:
  std::array<std::uint8_t, 1024> held_{};
  std::size_t count_ = 0;
  bool gone_ = false;
  bool gone_taken_ = false;
};

}  // namespace console
