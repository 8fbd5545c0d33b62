#include "console/web/key_events.h"

#include <array>
#include <cstdint>

#include "console/cp437.h"
#include "console/pc_keyboard.h"

namespace console::web_keys {

namespace {

using namespace pc_keyboard;

// A key without a character, as the browser names it.
struct NamedKey {
  std::string_view name;
  ExtendedKey key;
};

constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {"F1", kF1},
    {"F2", kF2},
    {"F3", kF3},
    {"F4", kF4},
    {"F5", kF5},
    {"F6", kF6},
    {"F7", kF7},
    {"F8", kF8},
    {"F9", kF9},
    {"F10", kF10},
    {"F11", kF11},
    {"F12", kF12},
    {"PageUp", kPageUp},
    {"PageDown", kPageDown},
    {"End", kEnd},
    {"Home", kHome},
    {"ArrowLeft", kLeft},
    {"ArrowUp", kUp},
    {"ArrowRight", kRight},
    {"ArrowDown", kDown},
    {"Insert", kInsert},
    {"Delete", kDelete},
    // Keypad 5 with Num Lock off.
    {"Clear", kCentre},
});

// The place of a typewriter key that is neither a letter ("KeyA") nor a
// digit ("Digit1"), by the character it types alone on the PC.
struct NamedPlace {
  std::string_view code;
  char unshifted;
};

constexpr auto kNamedPlaces = std::to_array<NamedPlace>({
    {"Escape", '\x1B'},
    {"Minus", '-'},
    {"Equal", '='},
    {"Backspace", '\b'},
    {"Tab", '\t'},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Enter", '\r'},
    // The keypad's Enter gives the Enter key's codes.
    {"NumpadEnter", '\r'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Backslash", '\\'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
});

// A key the browser names that types a character.
struct NamedCharacter {
  std::string_view name;
  char character;
};

constexpr auto kNamedCharacters = std::to_array<NamedCharacter>({
    {"Enter", '\r'},
    {"Tab", '\t'},
    {"Escape", '\x1B'},
    {"Backspace", '\b'},
});

bool IsPlaceOf(const TypewriterKey& key, std::string_view code) {
  const char plain = key.unshifted;
  if (plain >= 'a' && plain <= 'z') {
    return code.size() == 4 && code.starts_with("Key") && code[3] == plain - 'a' + 'A';
  }
  if (plain >= '0' && plain <= '9') {
    return code.size() == 6 && code.starts_with("Digit") && code[5] == plain;
  }
  for (const auto& place : kNamedPlaces) {
    if (place.unshifted == plain && place.code == code) return true;
  }
  return false;
}

const TypewriterKey* FindTypewriterKey(std::string_view code) {
  for (const auto& key : kTypewriterKeys) {
    if (IsPlaceOf(key, code)) return &key;
  }
  return nullptr;
}

const TypewriterKey* FindTypewriterKeyTyping(char letter) {
  const char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (const auto& key : kTypewriterKeys) {
    if (key.unshifted == lower) return &key;
  }
  return nullptr;
}

const NamedKey* FindNamedKey(std::string_view name) {
  for (const auto& key : kNamedKeys) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

// The one character a key's string holds, if it holds exactly one (UTF-8,
// as the page hands it over); a name ("Enter") or several characters give
// none.
std::optional<char32_t> OneCharacter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  char32_t character = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    character = (character << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return character;
}

// A character as typed: its code page 437 byte, or "?" where the code page
// lacks it (a string of several characters too, which some layouts type).
std::optional<KeyCodes> TypedCharacter(std::string_view key) {
  if (const auto character = OneCharacter(key)) {
    if (const auto byte = Cp437ByteOf(*character)) return Character(*byte);
    return Character('?');
  }
  for (const auto& named : kNamedCharacters) {
    if (named.name == key) return Character(static_cast<std::uint8_t>(named.character));
  }
  const bool ascii = static_cast<unsigned char>(key.empty() ? 0 : key[0]) < 0x80;
  if (!ascii) return Character('?');
  return std::nullopt;
}

bool IsAsciiLetter(std::string_view key) {
  return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
}

}  // namespace

bool IsBreakKey(const KeyEvent& event) {
  if (event.key == "Cancel" || (event.ctrl && event.code == "Pause")) return true;
  if (!event.ctrl || event.alt || event.meta) return false;
  return event.key == "c" || event.key == "C" || (event.code == "KeyC" && !IsAsciiLetter(event.key));
}

std::optional<KeyCodes> PcKeyCodes(const KeyEvent& event) {
  if (IsBreakKey(event) || event.meta) return std::nullopt;
  // AltGr typing a character of the layout: the character, whatever the
  // browser reports of Ctrl and Alt with it.
  if (event.alt_graph && OneCharacter(event.key)) return TypedCharacter(event.key);
  Modifiers modifiers = kNoModifier;
  if (event.shift) modifiers |= kShift;
  if (event.ctrl) modifiers |= kCtrl;
  if (event.alt) modifiers |= kAlt;

  // Shift-Tab is a key of its own on the PC.
  if (event.key == "Tab" && event.shift) return ExtendedKeyCodes(kBackTab, modifiers);
  if (const auto* named = FindNamedKey(event.key)) return ExtendedKeyCodes(named->key, modifiers);
  const TypewriterKey* key = FindTypewriterKey(event.code);
  // Alt gives the code of the key's place, as the PC's scan codes are; Ctrl
  // with a letter gives the letter's control code, whichever place the
  // layout has it at.
  if (key && event.alt && key->alt != kNothing) return key->alt;
  if (IsAsciiLetter(event.key)) key = FindTypewriterKeyTyping(event.key[0]);
  if (key && event.ctrl && key->ctrl != kNothing) return key->ctrl;
  // The character the layout types: typewriter keys without a code of their
  // own for the modifiers held, the keypad with Num Lock on, the space bar,
  // the keys of other layouts. Modifier and lock keys alone, dead keys and
  // keys taken by an input method ("Process") type nothing.
  return TypedCharacter(event.key);
}

}  // namespace console::web_keys
