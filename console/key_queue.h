// Keys typed and not yet taken, oldest first, in a fixed ring: a device that
// reads keys itself queues them here. Keys that come while it is full are
// dropped, so a flood of typing never grows it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "console/key_codes.h"

namespace console {

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 128;

  bool empty() const { return count_ == 0; }
  void Push(KeyCodes key) {
    if (count_ == keys_.size()) return;
    keys_[(first_ + count_) % keys_.size()] = key;
    ++count_;
  }
  std::optional<KeyCodes> Pop() {
    if (count_ == 0) return std::nullopt;
    const KeyCodes key = keys_[first_];
    first_ = (first_ + 1) % keys_.size();
    --count_;
    return key;
  }
  void Clear() { count_ = 0; }

 private:
  std::array<KeyCodes, kCapacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace console
