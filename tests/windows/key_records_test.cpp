// The Windows console's key records as the PC's key codes, in the forms the
// console sends them.
#include "console/windows/key_records.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/pc_keyboard.h"

namespace {

using console::KeyCodes;
using namespace console::windows_keys;

// No modifier and no lock bit set. Rows for the grey arrow and editing keys or in kEnhancedKey
// themselves, so the keypad's 8 and the separate Up key stay distinct records though both expect
// 0x48.
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kShift = kShiftPressed;
// The left Ctrl key stands for Ctrl in most rows; "right ctrl up" sets the right key's bit to show
// that it counts as well.
constexpr std::uint32_t kCtrl = kLeftCtrlPressed;
// The left Alt key; "alt F1" uses the right one, which without Ctrl must act as plain Alt.
constexpr std::uint32_t kAlt = kLeftAltPressed;
// The console reports AltGr as right Alt together with left Ctrl. The rows using it expect the
// character the layout made, such as '@', and neither an Alt code nor a control code. Ctrl with
// the left Alt is another case: there "ctrl alt F1" expects the Alt code.
constexpr std::uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;

// A key that gives a character: the byte is already in code page 437 and the scan code is 0.
// Typed('a') is {97, 0}, and e acute is expected as 0x82, not as its Unicode value 0xE9.
constexpr std::optional<KeyCodes> Typed(std::uint8_t character) { return KeyCodes{character, 0}; }
// A key that gives no character: 0 first, then the code that names it. That code is not always the
// record's scan code: Up is 0x48 both ways, but with Ctrl it becomes 0x8D, and F11 goes from 0x57
// to 0x85.
constexpr std::optional<KeyCodes> Extended(std::uint8_t scan_code) {
  return KeyCodes{0, scan_code};
}
// The record yields nothing to read, which differs from a KeyCodes holding two zeros. Key
// releases, modifiers pressed alone and the break key expect this.
constexpr std::optional<KeyCodes> kNoKey = std::nullopt;

// One row of the table below, filled by position, so the order of the fields matters. Its members
// must stay usable in constant expressions because the table is constexpr.
struct Case {
  std::string_view name;
  KeyRecord record;
  std::optional<KeyCodes> expected;
};

// Records as the console gives them: key down, virtual key, scan code,
// character, control key state.
constexpr auto kCases = std::to_array<Case>({
    {"a", {true, 'A', 0x1E, u'a', kNone}, Typed('a')},
    {"shift a", {true, 'A', 0x1E, u'A', kShift}, Typed('A')},
    {"a released", {false, 'A', 0x1E, u'a', kNone}, kNoKey},
    {"space", {true, 0x20, 0x39, u' ', kNone}, Typed(' ')},
    {"enter", {true, 0x0D, 0x1C, u'\r', kNone}, Typed('\r')},
    {"keypad enter", {true, 0x0D, 0x1C, u'\r', kEnhancedKey}, Typed('\r')},
    {"ctrl enter", {true, 0x0D, 0x1C, u'\n', kCtrl}, Typed('\n')},
    {"escape", {true, 0x1B, 0x01, u'\x1B', kNone}, Typed(0x1B)},
    {"alt escape", {true, 0x1B, 0x01, u'\x1B', kAlt}, Extended(0x01)},
    {"backspace", {true, 0x08, 0x0E, u'\b', kNone}, Typed('\b')},
    {"ctrl backspace", {true, 0x08, 0x0E, 0x7F, kCtrl}, Typed(0x7F)},
    {"tab", {true, 0x09, 0x0F, u'\t', kNone}, Typed('\t')},
    {"shift tab", {true, 0x09, 0x0F, u'\t', kShift}, Extended(0x0F)},
    {"ctrl tab", {true, 0x09, 0x0F, 0, kCtrl}, Extended(0x94)},
    {"up", {true, 0x26, 0x48, 0, kEnhancedKey}, Extended(0x48)},
    {"keypad 8, num lock off", {true, 0x26, 0x48, 0, kNone}, Extended(0x48)},
    {"keypad 8, num lock on", {true, 0x68, 0x48, u'8', kNone}, Typed('8')},
    {"keypad 5, num lock off", {true, 0x0C, 0x4C, 0, kNone}, Extended(0x4C)},
    {"shift up", {true, 0x26, 0x48, 0, kShift | kEnhancedKey}, Extended(0x48)},
    {"right ctrl up", {true, 0x26, 0x48, 0, kRightCtrlPressed | kEnhancedKey}, Extended(0x8D)},
    {"alt up", {true, 0x26, 0x48, 0, kAlt | kEnhancedKey}, Extended(0x98)},
    {"keypad 5 with alt: the PC has none", {true, 0x0C, 0x4C, 0, kAlt}, Extended(0x4C)},
    {"delete", {true, 0x2E, 0x53, 0, kEnhancedKey}, Extended(0x53)},
    {"ctrl delete", {true, 0x2E, 0x53, 0, kCtrl | kEnhancedKey}, Extended(0x93)},
    {"page down", {true, 0x22, 0x51, 0, kEnhancedKey}, Extended(0x51)},
    {"F1", {true, 0x70, 0x3B, 0, kNone}, Extended(0x3B)},
    {"shift F1", {true, 0x70, 0x3B, 0, kShift}, Extended(0x54)},
    {"ctrl F1", {true, 0x70, 0x3B, 0, kCtrl}, Extended(0x5E)},
    {"alt F1", {true, 0x70, 0x3B, 0, kRightAltPressed}, Extended(0x68)},
    {"ctrl alt F1: alt wins", {true, 0x70, 0x3B, 0, kCtrl | kAlt}, Extended(0x68)},
    {"F10", {true, 0x79, 0x44, 0, kNone}, Extended(0x44)},
    {"F11", {true, 0x7A, 0x57, 0, kNone}, Extended(0x85)},
    {"F12", {true, 0x7B, 0x58, 0, kNone}, Extended(0x86)},
    {"shift F12", {true, 0x7B, 0x58, 0, kShift}, Extended(0x88)},
    {"alt 1", {true, '1', 0x02, u'1', kAlt}, Extended(0x78)},
    {"alt =", {true, 0xBB, 0x0D, u'=', kAlt}, Extended(0x83)},
    {"alt a", {true, 'A', 0x1E, u'a', kAlt}, Extended(0x1E)},
    {"alt shift a", {true, 'A', 0x1E, u'A', kAlt | kShift}, Extended(0x1E)},
    {"ctrl a", {true, 'A', 0x1E, 0x01, kCtrl}, Typed(0x01)},
    {"ctrl 2", {true, '2', 0x03, 0, kCtrl}, Extended(0x03)},
    {"ctrl 6", {true, '6', 0x07, 0x1E, kCtrl | kShift}, Typed(0x1E)},
    {"ctrl 1: the PC has none", {true, '1', 0x02, 0, kCtrl}, Typed('1')},
    {"ctrl shift 1: the PC has none", {true, '1', 0x02, 0, kCtrl | kShift}, Typed('!')},
    {"alt c", {true, 'C', 0x2E, u'c', kAlt}, Extended(0x2E)},
    {"AZERTY a, the PC's q key", {true, 'A', 0x10, u'a', kNone}, Typed('a')},
    {"AZERTY alt a: the key's own scan code", {true, 'A', 0x10, u'a', kAlt}, Extended(0x10)},
    {"e acute on its own key", {true, 0x32, 0x03, u'\u00E9', kNone}, Typed(0x82)},
    {"altgr q on a German keyboard", {true, 'Q', 0x10, u'@', kAltGr}, Typed('@')},
    {"euro sign: not in code page 437", {true, 'E', 0x12, u'\u20AC', kAltGr}, Typed('?')},
    {"keypad /", {true, 0x6F, 0x35, u'/', kEnhancedKey}, Typed('/')},
    {"keypad *", {true, 0x6A, 0x37, u'*', kNone}, Typed('*')},
    {"the 102nd key", {true, 0xE2, 0x56, u'<', kNone}, Typed('<')},
    {"first half of a surrogate pair", {true, 0, 0, 0xD83D, kNone}, Typed('?')},
    {"second half of a surrogate pair", {true, 0, 0, 0xDE00, kNone}, kNoKey},
    {"shift alone", {true, 0x10, 0x2A, 0, kShift}, kNoKey},
    {"ctrl alone", {true, 0x11, 0x1D, 0, kCtrl}, kNoKey},
    {"alt alone", {true, 0x12, 0x38, 0, kAlt}, kNoKey},
    {"alt released alone", {false, 0x12, 0x38, 0, kNone}, kNoKey},
    // Alt with keypad 2 2 4, Num Lock on: the digits type nothing, Alt's
    // release brings their character, alpha (224 in code page 437).
    {"keypad 2 with alt", {true, 0x62, 0x50, 0, kAlt}, kNoKey},
    {"keypad 2 with alt released", {false, 0x62, 0x50, 0, kAlt}, kNoKey},
    {"alt released after keypad 2 2 4", {false, 0x12, 0x38, u'\u03B1', kNone}, Typed(0xE0)},
    {"alt released after keypad 1", {false, 0x12, 0x38, u'\u263A', kNone}, Typed(0x01)},
    {"alt released after a number outside code page 437",
     {false, 0x12, 0x38, u'\u22B8', kNone},
     Typed('?')},
    {"caps lock", {true, 0x14, 0x3A, 0, kNone}, kNoKey},
    {"num lock", {true, 0x90, 0x45, 0, kEnhancedKey}, kNoKey},
    {"windows key", {true, 0x5B, 0x5B, 0, kEnhancedKey}, kNoKey},
    {"pause", {true, 0x13, 0x45, 0, kNone}, kNoKey},
    {"ctrl c: the break key", {true, 'C', 0x2E, 0x03, kCtrl}, kNoKey},
    {"ctrl shift c: the break key", {true, 'C', 0x2E, 0x03, kCtrl | kShift}, kNoKey},
    {"ctrl break", {true, 0x03, 0x46, 0x03, kCtrl | kEnhancedKey}, kNoKey},
});

// Turns the codes into text so that a failed comparison prints readable decimal numbers:
// Extended(0x48) reads "{0, 72}" and Typed('a') reads "{97, 0}". Different codes give different
// texts, so comparing the texts is as strict as comparing the codes.
std::string Shown(const std::optional<KeyCodes>& codes) {
  // Without braces, this text can't be mistaken for a pair of codes, not even "{0, 0}".
  if (!codes) return "no key";
  return "{" + std::to_string(codes->character) + ", " + std::to_string(codes->scan_code) + "}";
}

TEST(KeyRecords, GiveThePcCodes) {
  for (const Case& c : kCases) {
    // Adds the row's name to a failure message, as all rows share the one expectation below.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Each record is
    // converted on its own, so the Alt release that brings alpha needs no digit records before it:
    // its character alone must give "{224, 0}".
    EXPECT_EQ(Shown(PcKeyCodes(c.record)), Shown(c.expected));
  }
}

// Every typewriter key is found by its scan code: alone it types its
// character, with Alt it gives its own Alt code.
TEST(KeyRecords, ReachEveryTypewriterKeyByScanCode) {
  // Walks the keyboard table itself, so a key added there is tested without a new row here.
  for (const auto& key : console::pc_keyboard::kTypewriterKeys) {
    SCOPED_TRACE(key.name);
    // The virtual key is 0, so only the scan code and the character can identify the key. The
    // character is the one the key types unshifted, as the console still sends it with Alt held.
    const KeyRecord alt{true, 0, key.scan_code, static_cast<char16_t>(key.unshifted), kAlt};
    EXPECT_EQ(Shown(PcKeyCodes(alt)), Shown(key.alt));
    // Differs from the record above only in the Alt bit, so a different result can come from
    // nothing else.
    const KeyRecord plain{true, 0, key.scan_code, static_cast<char16_t>(key.unshifted), kNone};
    EXPECT_EQ(Shown(PcKeyCodes(plain)), Shown(Typed(static_cast<std::uint8_t>(key.unshifted))));
  }
}

}  // namespace
