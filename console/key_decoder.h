// Turns the bytes a terminal sends for keys into whole keys, each as the codes
// ReadKeyCode hands out. A push parser without I/O: any split of the input
// across calls gives the same keys.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "console/key_codes.h"

namespace console {

// The keys completed by one call, in the order they were typed.
struct DecodedKeys {
  std::array<KeyCodes, 4> keys{};
  std::size_t count = 0;
};

class KeyDecoder {
 public:
  // How long held bytes wait for the rest of a sequence before they count as
  // typed on their own (a lone Esc is the Esc key).
  static constexpr std::chrono::milliseconds kSequenceTimeout{40};

  // Feeds one byte from the terminal.
  DecodedKeys Feed(std::uint8_t byte);
  // Whether bytes are held that a later byte could complete into a longer key.
  bool Pending() const;
  // No byte came within kSequenceTimeout: the held bytes become keys.
  DecodedKeys Expire();
};

}  // namespace console
