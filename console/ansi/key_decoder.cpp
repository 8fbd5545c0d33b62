#include "console/ansi/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/ansi/terminal_key_forms.h"

namespace console {

namespace {

using terminal_keys::Introducer;
using pc_keyboard::Modifiers;

constexpr std::uint8_t kEscapeByte = 0x1B;
constexpr KeyCodes kUnknownKey{0, 0};
constexpr KeyCodes kBadByteKey{'?', 0};
// Parameters stop growing here: no key's number comes near it.
constexpr std::uint32_t kParameterLimit = 10'000'000;

void Add(DecodedKeys& keys, KeyCodes key) {
  if (keys.count < keys.keys.size()) keys.keys[keys.count++] = key;
}

// A character typed without Ctrl or Alt: ASCII as itself, DEL as Backspace,
// NUL as the PC's Ctrl-2, and anything else as its code page 437 byte.
KeyCodes PlainCharacterKey(char32_t character) {
  if (character == 0) return pc_keyboard::Scan(0x03);
  if (character == 0x7F) return pc_keyboard::Character('\b');
  // The glyphs of the control bytes (faces, suits, arrows) count as well.
  if (const auto byte = Cp437ByteOf(character)) return pc_keyboard::Character(*byte);
  return kBadByteKey;
}

// The PC key that types character: alone or with Shift first, else with Ctrl
// (so ESC ^A, Alt with Ctrl-A, finds the A key).
const pc_keyboard::TypewriterKey* FindTypewriterKey(char32_t character) {
  if (character >= 0x80) return nullptr;
  if (character == 0x7F) character = '\b';
  for (const auto& key : pc_keyboard::kTypewriterKeys) {
    if (key.unshifted == static_cast<char>(character)) return &key;
    if (key.shifted != 0 && key.shifted == static_cast<char>(character)) return &key;
  }
  const KeyCodes typed = PlainCharacterKey(character);
  for (const auto& key : pc_keyboard::kTypewriterKeys) {
    if (key.ctrl != pc_keyboard::kNothing && key.ctrl == typed) return &key;
  }
  return nullptr;
}

// A character typed with modifiers, as the PC gives it: Alt wins over Ctrl,
// and a combination the PC has no code for counts as the plain character.
KeyCodes CharacterKey(char32_t character, Modifiers modifiers) {
  if (modifiers & (pc_keyboard::kAlt | pc_keyboard::kCtrl)) {
    if (const auto* key = FindTypewriterKey(character)) {
      if ((modifiers & pc_keyboard::kAlt) && key->alt != pc_keyboard::kNothing) return key->alt;
      if ((modifiers & pc_keyboard::kCtrl) && key->ctrl != pc_keyboard::kNothing) return key->ctrl;
    }
  }
  return PlainCharacterKey(character);
}

// xterm's modifier parameter: 1 plus the bits of Shift, Alt, Ctrl and Meta.
// Meta counts as Alt; the bits past Meta (and 0 or 1) carry none of them.
Modifiers ModifierParameter(std::uint32_t parameter) {
  if (parameter <= 1) return pc_keyboard::kNoModifier;
  const std::uint32_t bits = parameter - 1;
  Modifiers modifiers = static_cast<Modifiers>(bits & (pc_keyboard::kShift | pc_keyboard::kAlt | pc_keyboard::kCtrl));
  if (bits & 8) modifiers |= pc_keyboard::kAlt;
  return modifiers;
}

const terminal_keys::TerminalKeyForm* FindForm(Introducer introducer, std::uint32_t number, char final) {
  for (const auto& form : terminal_keys::kTerminalKeyForms) {
    if (form.introducer == introducer && form.number == number && form.final == final) return &form;
  }
  return nullptr;
}

const terminal_keys::NumberedKeyFinal* FindNumberedFinal(char final) {
  for (const auto& row : terminal_keys::kNumberedKeyFinals) {
    if (row.final == final) return &row;
  }
  return nullptr;
}

bool IsFinalByte(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

}  // namespace

DecodedKeys KeyDecoder::Feed(std::uint8_t byte) {
  DecodedKeys keys;
  switch (state_) {
    case State::kGround: Begin(byte, false, keys); break;
    case State::kEscape: ContinueEscape(byte, keys); break;
    case State::kSequence: ContinueSequence(byte, keys); break;
    case State::kSkip:
      // Only a final byte ends the dropped tail quietly; anything else that
      // cannot be in a sequence starts a key of its own.
      if (IsFinalByte(byte)) {
        state_ = State::kGround;
      } else if (byte < 0x20 || byte >= 0x7F) {
        state_ = State::kGround;
        Begin(byte, false, keys);
      }
      break;
    case State::kUtf8: ContinueUtf8(byte, keys); break;
  }
  return keys;
}

DecodedKeys KeyDecoder::Expire() {
  DecodedKeys keys;
  switch (state_) {
    case State::kGround:
    case State::kSkip: break;
    case State::kEscape:
      Add(keys, alt_ ? CharacterKey(kEscapeByte, pc_keyboard::kAlt) : pc_keyboard::Character(kEscapeByte));
      break;
    case State::kSequence:
      if (sequence_length_ == 0) {
        // ESC [ or ESC O alone: Alt with the bracket or the letter.
        Add(keys, CharacterKey(introducer_ == Introducer::kSs3 ? 'O' : '[', pc_keyboard::kAlt));
      } else {
        Add(keys, kUnknownKey);
      }
      break;
    case State::kUtf8:
      for (std::uint8_t i = 0; i < utf8_held_; ++i) Add(keys, kBadByteKey);
      break;
  }
  state_ = State::kGround;
  return keys;
}

void KeyDecoder::Begin(std::uint8_t byte, bool alt, DecodedKeys& keys) {
  state_ = State::kGround;
  if (byte == kEscapeByte) {
    state_ = State::kEscape;
    alt_ = false;
    return;
  }
  if (byte < 0x80) {
    Add(keys, CharacterKey(byte, alt ? pc_keyboard::kAlt : pc_keyboard::kNoModifier));
    return;
  }
  // A lead byte sets how many continuation bytes follow and the range of the
  // first of them; anything else cannot start a character.
  utf8_lowest_ = 0x80;
  utf8_highest_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_missing_ = 1;
    code_point_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_missing_ = 2;
    code_point_ = byte & 0x0F;
    if (byte == 0xE0) utf8_lowest_ = 0xA0;
    if (byte == 0xED) utf8_highest_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_missing_ = 3;
    code_point_ = byte & 0x07;
    if (byte == 0xF0) utf8_lowest_ = 0x90;
    if (byte == 0xF4) utf8_highest_ = 0x8F;
  } else {
    Add(keys, kBadByteKey);
    return;
  }
  state_ = State::kUtf8;
  alt_ = alt;
  utf8_held_ = 1;
}

void KeyDecoder::ContinueEscape(std::uint8_t byte, DecodedKeys& keys) {
  if (byte == '[') {
    StartSequence(Introducer::kCsi);
    return;
  }
  if (byte == 'O') {
    StartSequence(Introducer::kSs3);
    return;
  }
  if (!alt_) {
    if (byte == kEscapeByte) {
      // ESC ESC: Alt-Esc, or Alt with the sequence that may follow.
      alt_ = true;
      return;
    }
    Begin(byte, true, keys);
    return;
  }
  // ESC ESC and then no sequence: the Alt-Esc key, and a key of its own.
  Add(keys, CharacterKey(kEscapeByte, pc_keyboard::kAlt));
  Begin(byte, false, keys);
}

void KeyDecoder::StartSequence(Introducer introducer) {
  state_ = State::kSequence;
  introducer_ = introducer;
  parameters_ = {};
  parameter_count_ = 0;
  sequence_length_ = 0;
  unusual_ = false;
}

void KeyDecoder::ContinueSequence(std::uint8_t byte, DecodedKeys& keys) {
  if (byte < 0x20 || byte >= 0x7F) {
    // A control byte, ESC or non-ASCII byte cannot be part of a key's
    // sequence: what was held is one unknown key, and the byte starts another.
    Add(keys, kUnknownKey);
    Begin(byte, false, keys);
    return;
  }
  if (sequence_length_ == kMaxSequenceLength) {
    Add(keys, kUnknownKey);
    state_ = IsFinalByte(byte) ? State::kGround : State::kSkip;
    return;
  }
  ++sequence_length_;
  if (byte == '[' && introducer_ == Introducer::kCsi && sequence_length_ == 1) {
    introducer_ = Introducer::kLinuxConsole;
    return;
  }
  if (IsFinalByte(byte)) {
    Add(keys, SequenceKey(byte));
    state_ = State::kGround;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    std::uint32_t& parameter = parameters_[parameter_count_ - 1];
    parameter = std::min(parameter * 10 + (byte - '0'), kParameterLimit);
  } else if (byte == ';') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ == parameters_.size()) {
      unusual_ = true;
    } else {
      ++parameter_count_;
    }
  } else {
    // ':' '<' '=' '>' '?' and the intermediate bytes other than rxvt's '$'.
    unusual_ = true;
  }
}

KeyCodes KeyDecoder::SequenceKey(std::uint8_t final_byte) const {
  if (unusual_) return kUnknownKey;
  const char final = static_cast<char>(final_byte);
  const Modifiers alt = alt_ ? pc_keyboard::kAlt : pc_keyboard::kNoModifier;
  const std::uint32_t first = parameters_[0];

  if (introducer_ == Introducer::kCsi && parameter_count_ >= 1 && first != 0) {
    if (const auto* numbered = FindNumberedFinal(final)) {
      // xterm's modifyOtherKeys form of a character: CSI 27 ; m ; c ~.
      if (final == '~' && first == 27 && parameter_count_ == 3) {
        return CharacterKey(parameters_[2], ModifierParameter(parameters_[1]) | alt);
      }
      if (parameter_count_ > 2) return kUnknownKey;
      const auto* form = FindForm(Introducer::kCsi, first, '~');
      if (form == nullptr) return kUnknownKey;
      return pc_keyboard::ExtendedKeyCodes(form->key,
                              form->modifiers | numbered->modifiers | ModifierParameter(parameters_[1]) | alt);
    }
    // A character with modifiers: CSI c ; m u.
    if (final == 'u') {
      if (parameter_count_ > 2) return kUnknownKey;
      return CharacterKey(first, ModifierParameter(parameters_[1]) | alt);
    }
  }

  // A lettered form, alone, as CSI 1 ; m X, or with the modifier alone.
  const auto* form = FindForm(introducer_, 0, final);
  if (form == nullptr) return kUnknownKey;
  std::uint32_t modifier = 1;
  if (parameter_count_ == 1) {
    modifier = first;
  } else if (parameter_count_ == 2) {
    if (first > 1) return kUnknownKey;
    modifier = parameters_[1];
  } else if (parameter_count_ == 3) {
    return kUnknownKey;
  }
  return pc_keyboard::ExtendedKeyCodes(form->key, form->modifiers | ModifierParameter(modifier) | alt);
}

void KeyDecoder::ContinueUtf8(std::uint8_t byte, DecodedKeys& keys) {
  if (byte < utf8_lowest_ || byte > utf8_highest_) {
    // Each byte of a broken character is one "?"; the byte that broke it
    // starts a key of its own.
    for (std::uint8_t i = 0; i < utf8_held_; ++i) Add(keys, kBadByteKey);
    Begin(byte, false, keys);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  ++utf8_held_;
  utf8_lowest_ = 0x80;
  utf8_highest_ = 0xBF;
  if (--utf8_missing_ == 0) {
    state_ = State::kGround;
    Add(keys, CharacterKey(code_point_, alt_ ? pc_keyboard::kAlt : pc_keyboard::kNoModifier));
  }
}

}  // namespace console
