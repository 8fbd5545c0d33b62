// Arbitrary terminal bytes through the key decoder. The first eight input
// bytes are a mask of where the reader's timeout falls (after byte i when bit
// i % 64 is set); the rest are what the terminal sent. The decoder must give
// whole keys only, never more keys than bytes, hold nothing after a timeout,
// and give the same keys when the same bytes reach it in other pieces.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/ansi/key_decoder.h"
#include "console/ansi/terminal_key_forms.h"

namespace {

using console::DecodedKeys;
using console::KeyCodes;
using console::KeyDecoder;

// Every scan code the key tables can give, and 0 for a key it does not know.
std::bitset<256> KnownScanCodes() {
  std::bitset<256> codes;
  codes.set(0);
  for (const auto& form : console::terminal_keys::kTerminalKeyForms) {
    for (const std::uint8_t code : {form.key.plain, form.key.shift, form.key.ctrl, form.key.alt}) codes.set(code);
  }
  for (const auto& key : console::pc_keyboard::kTypewriterKeys) {
    for (const KeyCodes& codes_with : {key.ctrl, key.alt}) {
      if (codes_with.character == 0) codes.set(codes_with.scan_code);
    }
  }
  return codes;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Collect(const DecodedKeys& decoded, std::vector<KeyCodes>& keys) {
  static const std::bitset<256> known_scan_codes = KnownScanCodes();
  Check(decoded.count <= decoded.keys.size());
  for (std::size_t i = 0; i < decoded.count; ++i) {
    const KeyCodes key = decoded.keys[i];
    // A character key carries no scan code; a key without one carries a
    // code the PC has.
    Check(key.character != 0 ? key.scan_code == 0 : known_scan_codes.test(key.scan_code));
    keys.push_back(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaskBytes = 8;
  if (size < kMaskBytes) return 0;
  std::uint64_t timeouts = 0;
  for (std::size_t i = 0; i < kMaskBytes; ++i) timeouts = (timeouts << 8) | data[i];
  const std::uint8_t* bytes = data + kMaskBytes;
  const std::size_t count = size - kMaskBytes;
  const auto timeout_after = [&](std::size_t i) { return ((timeouts >> (i % 64)) & 1) != 0; };

  // As the reader does: Expire when a timeout falls while bytes are held.
  // Expire with nothing held must give nothing.
  const auto feed = [&](KeyDecoder& decoder, std::size_t i, std::vector<KeyCodes>& keys) {
    Collect(decoder.Feed(bytes[i]), keys);
    if (!timeout_after(i)) return;
    const bool pending = decoder.Pending();
    const std::size_t before = keys.size();
    Collect(decoder.Expire(), keys);
    Check(pending || keys.size() == before);
    Check(!decoder.Pending());
  };

  // One decoder takes the bytes one at a time; another takes them in pieces
  // cut where a second part of the mask says, in between the first one's
  // bytes, so that state shared between decoders would show.
  std::vector<KeyCodes> keys;
  std::vector<KeyCodes> pieced_keys;
  KeyDecoder decoder;
  KeyDecoder pieced_decoder;
  std::size_t pieced_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    feed(decoder, i, keys);
    if (((timeouts >> ((i + 32) % 64)) & 1) != 0) {
      for (; pieced_count <= i; ++pieced_count) feed(pieced_decoder, pieced_count, pieced_keys);
    }
  }
  for (; pieced_count < count; ++pieced_count) feed(pieced_decoder, pieced_count, pieced_keys);
  Collect(decoder.Expire(), keys);
  Collect(pieced_decoder.Expire(), pieced_keys);
  Check(!decoder.Pending());
  Check(keys.size() <= count);
  Check(pieced_keys == keys);
  return 0;
}
