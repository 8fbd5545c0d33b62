#include "console/windows/key_records.h"

#include <array>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_keyboard.h"

namespace console::windows_keys {

namespace {

using namespace pc_keyboard;

// A key without a character, as the console names it by its virtual key.
struct VirtualKeyForm {
  std::string_view name;
  std::uint16_t virtual_key;
  ExtendedKey key;
};

constexpr std::array kVirtualKeyForms = std::to_array<VirtualKeyForm>({
    {"F1", 0x70, kF1},
    {"F2", 0x71, kF2},
    {"F3", 0x72, kF3},
    {"F4", 0x73, kF4},
    {"F5", 0x74, kF5},
    {"F6", 0x75, kF6},
    {"F7", 0x76, kF7},
    {"F8", 0x77, kF8},
    {"F9", 0x78, kF9},
    {"F10", 0x79, kF10},
    {"F11", 0x7A, kF11},
    {"F12", 0x7B, kF12},
    {"page up", 0x21, kPageUp},
    {"page down", 0x22, kPageDown},
    {"end", 0x23, kEnd},
    {"home", 0x24, kHome},
    {"left", 0x25, kLeft},
    {"up", 0x26, kUp},
    {"right", 0x27, kRight},
    {"down", 0x28, kDown},
    {"insert", 0x2D, kInsert},
    {"delete", 0x2E, kDelete},
    // Keypad 5 with Num Lock off.
    {"clear", 0x0C, kCentre},
});

constexpr std::uint16_t kVirtualKeyTab = 0x09;
constexpr std::uint16_t kVirtualKeyAlt = 0x12;
// Ctrl-Break's own virtual key.
constexpr std::uint16_t kVirtualKeyCancel = 0x03;
// What Ctrl-C types.
constexpr KeyCodes kCtrlC = Character(0x03);

const VirtualKeyForm* FindVirtualKey(std::uint16_t virtual_key) {
  for (const auto& form : kVirtualKeyForms) {
    if (form.virtual_key == virtual_key) return &form;
  }
  return nullptr;
}

const TypewriterKey* FindTypewriterKey(std::uint16_t scan_code) {
  for (const auto& key : kTypewriterKeys) {
    if (key.scan_code == scan_code) return &key;
  }
  return nullptr;
}

Modifiers ModifiersOf(std::uint32_t control_keys) {
  Modifiers modifiers = kNoModifier;
  if (control_keys & kShiftPressed) modifiers |= kShift;
  if (control_keys & (kLeftCtrlPressed | kRightCtrlPressed)) modifiers |= kCtrl;
  if (control_keys & (kLeftAltPressed | kRightAltPressed)) modifiers |= kAlt;
  return modifiers;
}

// A character as typed: its code page 437 byte, or "?" where the code page
// lacks it. The second half of a surrogate pair adds nothing to the "?" of
// the first.
std::optional<KeyCodes> TypedCharacter(char16_t character) {
  if (character >= 0xDC00 && character <= 0xDFFF) return std::nullopt;
  if (const auto byte = Cp437ByteOf(character)) return Character(*byte);
  return Character('?');
}

std::optional<KeyCodes> CodesOf(const KeyRecord& record) {
  Modifiers modifiers = ModifiersOf(record.control_keys);
  // AltGr (right Alt, which the console reports with left Ctrl) typing a
  // character of the layout: the character.
  const bool alt_gr = (record.control_keys & kRightAltPressed) &&
                      (record.control_keys & kLeftCtrlPressed) && record.character != 0;
  if (alt_gr) modifiers = kNoModifier;

  // Shift-Tab is a key of its own on the PC.
  if (record.virtual_key == kVirtualKeyTab && (modifiers & kShift)) {
    return ExtendedKeyCodes(kBackTab, modifiers);
  }
  if (const auto* form = FindVirtualKey(record.virtual_key)) {
    return ExtendedKeyCodes(form->key, modifiers);
  }
  if (const auto* key = FindTypewriterKey(record.scan_code)) {
    if ((modifiers & kAlt) && key->alt != kNothing) return key->alt;
    if ((modifiers & kCtrl) && key->ctrl != kNothing) return key->ctrl;
    // The character of the keyboard's own layout; where the console gives
    // none (Ctrl with a key the PC has no Ctrl code for), the PC's.
    if (record.character != 0) return TypedCharacter(record.character);
    const char plain = (modifiers & kShift) && key->shifted != 0 ? key->shifted : key->unshifted;
    return Character(static_cast<std::uint8_t>(plain));
  }
  // Keypad keys with Num Lock on, the keys of other layouts; modifier and
  // lock keys alone type nothing.
  if (record.character != 0) return TypedCharacter(record.character);
  return std::nullopt;
}

}  // namespace

std::optional<KeyCodes> PcKeyCodes(const KeyRecord& record) {
  // Alt with keypad digits types the character of their number when Alt is
  // let go: the console gives it on Alt's release, the one key-up record
  // that is a key.
  if (!record.key_down) {
    if (record.virtual_key == kVirtualKeyAlt && record.character != 0)
      return TypedCharacter(record.character);
    return std::nullopt;
  }
  if (record.virtual_key == kVirtualKeyCancel) return std::nullopt;
  const std::optional<KeyCodes> codes = CodesOf(record);
  if (codes == kCtrlC) return std::nullopt;
  return codes;
}

}  // namespace console::windows_keys
