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

// A key of the PC's typewriter area (US layout): the character it types alone
// and with Shift (0: none), and what it gives with Ctrl and with Alt. Where the
// PC gives nothing of its own with a modifier, the key counts as typed without
// that modifier.
struct TypewriterKey {
  std::string_view name;
  char unshifted;
  char shifted;
  KeyCodes ctrl;
  KeyCodes alt;
};

inline constexpr std::array kTypewriterKeys = std::to_array<TypewriterKey>({
    {"escape", '\x1B', 0, kNothing, Scan(0x01)},
    {"1 !", '1', '!', kNothing, Scan(0x78)},
    {"2 @", '2', '@', Scan(0x03), Scan(0x79)},
    {"3 #", '3', '#', kNothing, Scan(0x7A)},
    {"4 $", '4', '$', kNothing, Scan(0x7B)},
    {"5 %", '5', '%', kNothing, Scan(0x7C)},
    {"6 ^", '6', '^', Character(0x1E), Scan(0x7D)},
    {"7 &", '7', '&', kNothing, Scan(0x7E)},
    {"8 *", '8', '*', kNothing, Scan(0x7F)},
    {"9 (", '9', '(', kNothing, Scan(0x80)},
    {"0 )", '0', ')', kNothing, Scan(0x81)},
    {"- _", '-', '_', Character(0x1F), Scan(0x82)},
    {"= +", '=', '+', kNothing, Scan(0x83)},
    {"backspace", '\b', 0, Character(0x7F), Scan(0x0E)},
    {"tab", '\t', 0, Scan(0x94), Scan(0xA5)},
    {"q Q", 'q', 'Q', Character(0x11), Scan(0x10)},
    {"w W", 'w', 'W', Character(0x17), Scan(0x11)},
    {"e E", 'e', 'E', Character(0x05), Scan(0x12)},
    {"r R", 'r', 'R', Character(0x12), Scan(0x13)},
    {"t T", 't', 'T', Character(0x14), Scan(0x14)},
    {"y Y", 'y', 'Y', Character(0x19), Scan(0x15)},
    {"u U", 'u', 'U', Character(0x15), Scan(0x16)},
    {"i I", 'i', 'I', Character(0x09), Scan(0x17)},
    {"o O", 'o', 'O', Character(0x0F), Scan(0x18)},
    {"p P", 'p', 'P', Character(0x10), Scan(0x19)},
    {"[ {", '[', '{', Character(0x1B), Scan(0x1A)},
    {"] }", ']', '}', Character(0x1D), Scan(0x1B)},
    {"enter", '\r', 0, Character(0x0A), Scan(0x1C)},
    {"a A", 'a', 'A', Character(0x01), Scan(0x1E)},
    {"s S", 's', 'S', Character(0x13), Scan(0x1F)},
    {"d D", 'd', 'D', Character(0x04), Scan(0x20)},
    {"f F", 'f', 'F', Character(0x06), Scan(0x21)},
    {"g G", 'g', 'G', Character(0x07), Scan(0x22)},
    {"h H", 'h', 'H', Character(0x08), Scan(0x23)},
    {"j J", 'j', 'J', Character(0x0A), Scan(0x24)},
    {"k K", 'k', 'K', Character(0x0B), Scan(0x25)},
    {"l L", 'l', 'L', Character(0x0C), Scan(0x26)},
    {"; :", ';', ':', kNothing, Scan(0x27)},
    {"' \"", '\'', '"', kNothing, Scan(0x28)},
    {"` ~", '`', '~', kNothing, Scan(0x29)},
    {"\\ |", '\\', '|', Character(0x1C), Scan(0x2B)},
    {"z Z", 'z', 'Z', Character(0x1A), Scan(0x2C)},
    {"x X", 'x', 'X', Character(0x18), Scan(0x2D)},
    {"c C", 'c', 'C', Character(0x03), Scan(0x2E)},
    {"v V", 'v', 'V', Character(0x16), Scan(0x2F)},
    {"b B", 'b', 'B', Character(0x02), Scan(0x30)},
    {"n N", 'n', 'N', Character(0x0E), Scan(0x31)},
    {"m M", 'm', 'M', Character(0x0D), Scan(0x32)},
    {", <", ',', '<', kNothing, Scan(0x33)},
    {". >", '.', '>', kNothing, Scan(0x34)},
    {"/ ?", '/', '?', kNothing, Scan(0x35)},
});

}  // namespace console::pc_keyboard
