#pragma once

#include <cstdint>

namespace console {

// One key as ReadKeyCode hands it out: its character code, or 0 for a key
// without a character, which then gives its PC scan code at the next read.
struct KeyCodes {
  std::uint8_t character = 0;
  std::uint8_t scan_code = 0;  // read only when character is 0
  friend bool operator==(const KeyCodes&, const KeyCodes&) = default;
};

}  // namespace console
