// The PC keyboard's codes for keys with modifiers and for keys without a
// character. Every backend that maps a machine's keys to the PC's reads these
// tables; they are the one place the codes are written.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/key_codes.h"

namespace console::pc_keyboard {

// Modifier keys held with a key, as bits. Shift, Alt and Ctrl have the values
// of the bits of xterm's modifier parameter less one.
using Modifiers = std::uint8_t;
inline constexpr Modifiers kNoModifier = 0;
inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kAlt = 2;
inline constexpr Modifiers kCtrl = 4;

constexpr KeyCodes Character(std::uint8_t character) { return {character, 0}; }
constexpr KeyCodes Scan(std::uint8_t scan_code) { return {0, scan_code}; }
// In a table: the PC gives nothing of its own for this combination.
inline constexpr KeyCodes kNothing{};

// A PC key without a character: the scan code it gives alone and with Shift,
// Ctrl or Alt held; 0 where the PC gives no code for that combination.
struct ExtendedKey {
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// The codes of such a key held with modifiers, as the PC gives them: Alt wins
// over Ctrl, Ctrl over Shift, and a combination without a code falls back to
// the next.
constexpr KeyCodes ExtendedKeyCodes(const ExtendedKey& key, Modifiers modifiers) {
  if ((modifiers & kAlt) && key.alt != 0) return Scan(key.alt);
  if ((modifiers & kCtrl) && key.ctrl != 0) return Scan(key.ctrl);
  if ((modifiers & kShift) && key.shift != 0) return Scan(key.shift);
  return Scan(key.plain);
}

// The PC's extended keyboard table. Shift with a cursor or editing key gives
// the plain key's code, as the PC's grey keys do.
inline constexpr ExtendedKey kF1{0x3B, 0x54, 0x5E, 0x68};
inline constexpr ExtendedKey kF2{0x3C, 0x55, 0x5F, 0x69};
inline constexpr ExtendedKey kF3{0x3D, 0x56, 0x60, 0x6A};
inline constexpr ExtendedKey kF4{0x3E, 0x57, 0x61, 0x6B};
inline constexpr ExtendedKey kF5{0x3F, 0x58, 0x62, 0x6C};
inline constexpr ExtendedKey kF6{0x40, 0x59, 0x63, 0x6D};
inline constexpr ExtendedKey kF7{0x41, 0x5A, 0x64, 0x6E};
inline constexpr ExtendedKey kF8{0x42, 0x5B, 0x65, 0x6F};
inline constexpr ExtendedKey kF9{0x43, 0x5C, 0x66, 0x70};
inline constexpr ExtendedKey kF10{0x44, 0x5D, 0x67, 0x71};
inline constexpr ExtendedKey kF11{0x85, 0x87, 0x89, 0x8B};
inline constexpr ExtendedKey kF12{0x86, 0x88, 0x8A, 0x8C};
inline constexpr ExtendedKey kHome{0x47, 0x47, 0x77, 0x97};
inline constexpr ExtendedKey kUp{0x48, 0x48, 0x8D, 0x98};
inline constexpr ExtendedKey kPageUp{0x49, 0x49, 0x84, 0x99};
inline constexpr ExtendedKey kLeft{0x4B, 0x4B, 0x73, 0x9B};
// Keypad 5 with Num Lock off.
inline constexpr ExtendedKey kCentre{0x4C, 0x4C, 0x8F, 0};
inline constexpr ExtendedKey kRight{0x4D, 0x4D, 0x74, 0x9D};
inline constexpr ExtendedKey kEnd{0x4F, 0x4F, 0x75, 0x9F};
inline constexpr ExtendedKey kDown{0x50, 0x50, 0x91, 0xA0};
inline constexpr ExtendedKey kPageDown{0x51, 0x51, 0x76, 0xA1};
inline constexpr ExtendedKey kInsert{0x52, 0x52, 0x92, 0xA2};
inline constexpr ExtendedKey kDelete{0x53, 0x53, 0x93, 0xA3};
// Shift-Tab, which terminals send as a key of its own; with Ctrl or Alt it
// gives Ctrl-Tab's and Alt-Tab's codes.
inline constexpr ExtendedKey kBackTab{0x0F, 0x0F, 0x94, 0xA5};

// A key of the PC's typewriter area (US layout): its scan code, the character
// it types alone and with Shift (0: none), and what it gives with Ctrl and
// with Alt. Where the PC gives nothing of its own with a modifier, the key
// counts as typed without that modifier.
struct TypewriterKey {
  std::string_view name;
  std::uint8_t scan_code;
  char unshifted;
  char shifted;
  KeyCodes ctrl;
  KeyCodes alt;
};

inline constexpr std::array kTypewriterKeys = std::to_array<TypewriterKey>({
    {"escape", 0x01, '\x1B', 0, kNothing, Scan(0x01)},
    {"1 !", 0x02, '1', '!', kNothing, Scan(0x78)},
    {"2 @", 0x03, '2', '@', Scan(0x03), Scan(0x79)},
    {"3 #", 0x04, '3', '#', kNothing, Scan(0x7A)},
    {"4 $", 0x05, '4', '$', kNothing, Scan(0x7B)},
    {"5 %", 0x06, '5', '%', kNothing, Scan(0x7C)},
    {"6 ^", 0x07, '6', '^', Character(0x1E), Scan(0x7D)},
    {"7 &", 0x08, '7', '&', kNothing, Scan(0x7E)},
    {"8 *", 0x09, '8', '*', kNothing, Scan(0x7F)},
    {"9 (", 0x0A, '9', '(', kNothing, Scan(0x80)},
    {"0 )", 0x0B, '0', ')', kNothing, Scan(0x81)},
    {"- _", 0x0C, '-', '_', Character(0x1F), Scan(0x82)},
    {"= +", 0x0D, '=', '+', kNothing, Scan(0x83)},
    {"backspace", 0x0E, '\b', 0, Character(0x7F), Scan(0x0E)},
    {"tab", 0x0F, '\t', 0, Scan(0x94), Scan(0xA5)},
    {"q Q", 0x10, 'q', 'Q', Character(0x11), Scan(0x10)},
    {"w W", 0x11, 'w', 'W', Character(0x17), Scan(0x11)},
    {"e E", 0x12, 'e', 'E', Character(0x05), Scan(0x12)},
    {"r R", 0x13, 'r', 'R', Character(0x12), Scan(0x13)},
    {"t T", 0x14, 't', 'T', Character(0x14), Scan(0x14)},
    {"y Y", 0x15, 'y', 'Y', Character(0x19), Scan(0x15)},
    {"u U", 0x16, 'u', 'U', Character(0x15), Scan(0x16)},
    {"i I", 0x17, 'i', 'I', Character(0x09), Scan(0x17)},
    {"o O", 0x18, 'o', 'O', Character(0x0F), Scan(0x18)},
    {"p P", 0x19, 'p', 'P', Character(0x10), Scan(0x19)},
    {"[ {", 0x1A, '[', '{', Character(0x1B), Scan(0x1A)},
    {"] }", 0x1B, ']', '}', Character(0x1D), Scan(0x1B)},
    {"enter", 0x1C, '\r', 0, Character(0x0A), Scan(0x1C)},
    {"a A", 0x1E, 'a', 'A', Character(0x01), Scan(0x1E)},
    {"s S", 0x1F, 's', 'S', Character(0x13), Scan(0x1F)},
    {"d D", 0x20, 'd', 'D', Character(0x04), Scan(0x20)},
    {"f F", 0x21, 'f', 'F', Character(0x06), Scan(0x21)},
    {"g G", 0x22, 'g', 'G', Character(0x07), Scan(0x22)},
    {"h H", 0x23, 'h', 'H', Character(0x08), Scan(0x23)},
    {"j J", 0x24, 'j', 'J', Character(0x0A), Scan(0x24)},
    {"k K", 0x25, 'k', 'K', Character(0x0B), Scan(0x25)},
    {"l L", 0x26, 'l', 'L', Character(0x0C), Scan(0x26)},
    {"; :", 0x27, ';', ':', kNothing, Scan(0x27)},
    {"' \"", 0x28, '\'', '"', kNothing, Scan(0x28)},
    {"` ~", 0x29, '`', '~', kNothing, Scan(0x29)},
    {"\\ |", 0x2B, '\\', '|', Character(0x1C), Scan(0x2B)},
    {"z Z", 0x2C, 'z', 'Z', Character(0x1A), Scan(0x2C)},
    {"x X", 0x2D, 'x', 'X', Character(0x18), Scan(0x2D)},
    {"c C", 0x2E, 'c', 'C', Character(0x03), Scan(0x2E)},
    {"v V", 0x2F, 'v', 'V', Character(0x16), Scan(0x2F)},
    {"b B", 0x30, 'b', 'B', Character(0x02), Scan(0x30)},
    {"n N", 0x31, 'n', 'N', Character(0x0E), Scan(0x31)},
    {"m M", 0x32, 'm', 'M', Character(0x0D), Scan(0x32)},
    {", <", 0x33, ',', '<', kNothing, Scan(0x33)},
    {". >", 0x34, '.', '>', kNothing, Scan(0x34)},
    {"/ ?", 0x35, '/', '?', kNothing, Scan(0x35)},
});

}  // namespace console::pc_keyboard
