/*
 * Feed runs a state machine over the bytes: a plain byte becomes a key at once, while Esc opens a
 * sequence whose final byte ForFinal maps to a PC scan code. The state and the CSI number are kept
 * in this namespace, so all KeyDecoder objects share them. While Pending is true, the caller has
 * to time the wait itself and call Expire, because a lone Esc looks just like the start of a
 * sequence.
 */
#include "console/key_decoder.h"

// Interim decoder: single bytes, and CSI / SS3 sequences for the cursor,
// editing and function keys without modifiers.
namespace console {

namespace {
enum class State { kGround, kEscape, kCsi, kSs3 };
State state = State::kGround;
int parameter = 0;

KeyCodes Scan(std::uint8_t code) { return {0, code}; }

// The number counts only for '~'; an unknown sequence still yields one key, with both codes 0.
KeyCodes ForFinal(char final, int number) {
  switch (final) {
    case 'A': return Scan(0x48);
    case 'B': return Scan(0x50);
    case 'C': return Scan(0x4D);
    case 'D': return Scan(0x4B);
    case 'H': return Scan(0x47);
    case 'F': return Scan(0x4F);
    case 'P': return Scan(0x3B);
    case 'Q': return Scan(0x3C);
    case 'R': return Scan(0x3D);
    case 'S': return Scan(0x3E);
    case '~':
      switch (number) {
        case 1: case 7: return Scan(0x47);
        case 2: return Scan(0x52);
        case 3: return Scan(0x53);
        case 4: case 8: return Scan(0x4F);
        case 5: return Scan(0x49);
        case 6: return Scan(0x51);
        case 11: return Scan(0x3B);
        case 12: return Scan(0x3C);
        case 13: return Scan(0x3D);
        case 14: return Scan(0x3E);
        case 15: return Scan(0x3F);
        case 17: return Scan(0x40);
        case 18: return Scan(0x41);
        case 19: return Scan(0x42);
        case 20: return Scan(0x43);
        case 21: return Scan(0x44);
        case 23: return Scan(0x85);
        case 24: return Scan(0x86);
        default: return Scan(0);
      }
    default: return Scan(0);
  }
}

DecodedKeys One(KeyCodes key) {
  DecodedKeys out;
  out.keys[0] = key;
  out.count = 1;
  return out;
}
}  // namespace

DecodedKeys KeyDecoder::Feed(std::uint8_t byte) {
  switch (state) {
    case State::kGround:
      if (byte == 0x1B) {
        state = State::kEscape;
        return {};
      }
      // DEL, which many terminals send for Backspace, becomes the PC's code 8.
      return One({byte == 0x7F ? std::uint8_t{8} : byte, 0});
    case State::kEscape:
      if (byte == '[') {
        state = State::kCsi;
        // Without this, digits of the previous sequence would run into this one.
        parameter = 0;
        return {};
      }
      if (byte == 'O') {
        state = State::kSs3;
        return {};
      }
      state = State::kGround;
      return One({0x1B, 0});
    case State::kCsi:
      if (byte >= '0' && byte <= '9') {
        // For Esc [ 1 5 ~ the number goes 1, then 15, which gives 0x3F, F5.
        parameter = parameter * 10 + (byte - '0');
        return {};
      }
      if (byte < 0x40) return {};
      state = State::kGround;
      return One(ForFinal(static_cast<char>(byte), parameter));
    case State::kSs3:
      state = State::kGround;
      return One(ForFinal(static_cast<char>(byte), 0));
  }
  return {};
}

bool KeyDecoder::Pending() const { return state != State::kGround; }

DecodedKeys KeyDecoder::Expire() {
  // With nothing held, a late call adds no stray Esc.
  if (state == State::kGround) return {};
  state = State::kGround;
  return One({0x1B, 0});
}

}  // namespace console
