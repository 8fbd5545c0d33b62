// Turns the bytes a terminal sends for keys into whole keys, each as the codes
// ReadKeyCode hands out. A push parser without I/O: any split of the input
// across calls gives the same keys, and a key's bytes never come out as keys
// of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/key_codes.h"
#include "console/microseconds.h"

namespace console {

namespace terminal_keys {
enum class Introducer : std::uint8_t;
}  // namespace terminal_keys

// The keys completed by one call, in the order they were typed. Four is the
// most one byte can complete: the "?" of each of three held bytes of a broken
// UTF-8 character and the key of the byte that broke it.
struct DecodedKeys {
  std::array<KeyCodes, 4> keys{};
  std::size_t count = 0;
};

// Decodes printable and control characters, UTF-8 characters (to their code
// page 437 byte, or "?"), ESC-prefixed Alt keys, and the CSI, SS3 and Linux
// console sequences of keys without a character (to 0 and the PC scan code).
// A sequence it does not know is one key, 0 and then 0.
class KeyDecoder {
 public:
  // How long held bytes wait for the rest of a sequence before they count as
  // typed on their own (a lone Esc is the Esc key).
  static constexpr Microseconds kSequenceTimeout = Milliseconds(50);
  // The longest sequence held: longer ones are cut off as one unknown key and
  // the rest of them dropped up to their final byte.
  static constexpr std::size_t kMaxSequenceLength = 32;

  // Feeds one byte from the terminal.
  DecodedKeys Feed(std::uint8_t byte);
  // Whether bytes are held that a later byte could complete into a longer key.
  bool Pending() const { return state_ != State::kGround; }
  // No byte came within kSequenceTimeout: the held bytes become keys.
  DecodedKeys Expire();

 private:
  enum class State : std::uint8_t {
    kGround,    // nothing held
    kEscape,    // ESC, or ESC ESC (alt_), held
    kSequence,  // a CSI, SS3 or Linux console sequence under way
    kSkip,      // the rest of a sequence cut off at kMaxSequenceLength
    kUtf8,      // part of a UTF-8 character held
  };

  // Starts a key with byte, nothing being held.
  void Begin(std::uint8_t byte, bool alt, DecodedKeys& keys);
  void ContinueEscape(std::uint8_t byte, DecodedKeys& keys);
  void ContinueSequence(std::uint8_t byte, DecodedKeys& keys);
  void ContinueUtf8(std::uint8_t byte, DecodedKeys& keys);
  // The key of the sequence that final ends.
  KeyCodes SequenceKey(std::uint8_t final) const;
  void StartSequence(terminal_keys::Introducer introducer);

  State state_ = State::kGround;
  // An ESC came before what is held: the key is typed with Alt.
  bool alt_ = false;

  terminal_keys::Introducer introducer_{};
  // The sequence's numeric parameters; a missing one is 0.
  std::array<std::uint32_t, 3> parameters_{};
  std::size_t parameter_count_ = 0;
  // Bytes after the introducer.
  std::size_t sequence_length_ = 0;
  // A private marker, sub-parameter, intermediate byte or fourth parameter:
  // no key has such a form.
  bool unusual_ = false;

  char32_t code_point_ = 0;
  std::uint8_t utf8_held_ = 0;
  std::uint8_t utf8_missing_ = 0;
  // The range the next continuation byte must lie in (narrower after some
  // lead bytes, to refuse overlong forms, surrogates and values past U+10FFFF).
  std::uint8_t utf8_lowest_ = 0x80;
  std::uint8_t utf8_highest_ = 0xBF;
};

}  // namespace console
