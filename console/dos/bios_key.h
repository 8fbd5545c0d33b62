// A key as the PC BIOS's keyboard service hands it out (int 16h: AL the
// character code, AH the scan code), as the console's two key codes.
#pragma once

#include <cstdint>

#include "console/key_codes.h"

namespace console::dos {

// The enhanced keyboard's grey keys (the cursor block, Insert, Delete, ...)
// come with character code E0h instead of 0. Alt with the keypad's digits
// types any character, E0h too, and that one comes with scan code 0.
constexpr KeyCodes KeyCodesFromBios(std::uint16_t ax) {
  const auto character = static_cast<std::uint8_t>(ax & 0xFF);
  const auto scan_code = static_cast<std::uint8_t>(ax >> 8);
  if (character == 0 || (character == 0xE0 && scan_code != 0)) return {0, scan_code};
  return {character, scan_code};
}

}  // namespace console::dos
