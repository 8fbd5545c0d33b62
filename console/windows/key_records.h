// The Windows console's key records as the PC's key codes. The records' fields
// and flags are written out here rather than taken from windows.h, so that the
// mapping builds, and is tested, on any machine.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_codes.h"

namespace console::windows_keys {

// The fields of a key record (KEY_EVENT_RECORD) that say which key it is.
struct KeyRecord {
  bool key_down;
  std::uint16_t virtual_key;
  // The keyboard's scan code: for the typewriter keys the PC's, for the
  // others not the PC's extended code (F11 is 0x57, the PC's 0x85).
  std::uint16_t scan_code;
  // The UTF-16 unit the key types, 0 for none.
  char16_t character;
  std::uint32_t control_keys;
};

// The control key state of a record (dwControlKeyState).
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr std::uint32_t kShiftPressed = 0x0010;
inline constexpr std::uint32_t kEnhancedKey = 0x0100;

// The PC's codes for a key record; none for a key release (but Alt's, which
// brings the character of Alt with keypad digits), a modifier or lock
// key alone, a key that types nothing, and the break key (Ctrl-Break and
// Ctrl-C reach the program as a break request, never as a key).
std::optional<KeyCodes> PcKeyCodes(const KeyRecord& record);

}  // namespace console::windows_keys
