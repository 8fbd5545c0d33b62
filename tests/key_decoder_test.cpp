// The key decoder: every key, however a terminal sends it, is one key with the
// PC's codes. Bytes come in bursts; silence after a burst is the timeout on
// which the reader calls Expire. Part of the input is made by libvterm's
// keyboard, so the forms are not only the decoder's own idea of terminals.
#include "console/ansi/key_decoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace console {
// Shows a key in failure messages as the two codes ReadKeyCode hands out.
void PrintTo(const KeyCodes& key, std::ostream* out) {
  *out << "{" << static_cast<int>(key.character) << ", 0x" << std::hex << static_cast<int>(key.scan_code)
       << std::dec << "}";
}
}  // namespace console

namespace {

using console::DecodedKeys;
using console::KeyCodes;
using console::KeyDecoder;

// A key fills one of its two codes and leaves the other 0: Char('a') is {97, 0} and Scan(0x48) is
// {0, 0x48}.
constexpr KeyCodes Char(std::uint8_t character) { return {character, 0}; }
constexpr KeyCodes Scan(std::uint8_t scan_code) { return {0, scan_code}; }
// Both codes 0: the answer for a sequence that was read as one key but matches no known one.
constexpr KeyCodes kUnknown{0, 0};
// The same value as Char('?'), so a row that expects it cannot tell a bad byte from a typed
// question mark.
constexpr KeyCodes kBad{'?', 0};
constexpr KeyCodes kUp = Scan(0x48);

// What a terminal sent: bursts of bytes, each followed by a silence longer
// than the sequence timeout.
struct Case {
  std::string name;
  // No timeout falls inside a burst. {"\x1b" "a"} is therefore Alt-A, while {"\x1b", "a"} is Esc
  // and then the letter.
  std::vector<std::string> bursts;
  std::vector<KeyCodes> keys;
};

// The size check comes first because the insert below forms an iterator from count. ASSERT leaves
// only this helper, not the calling test, and it needs a function that returns void.
void Collect(const DecodedKeys& decoded, std::vector<KeyCodes>& keys) {
  ASSERT_LE(decoded.count, decoded.keys.size());
  keys.insert(keys.end(), decoded.keys.begin(), decoded.keys.begin() + static_cast<std::ptrdiff_t>(decoded.count));
}

void FeedAll(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyCodes>& keys) {
  // Plain char may be signed. The cast makes the byte \xC3 arrive as 195 and not as -61.
  for (const char byte : bytes) Collect(decoder.Feed(static_cast<std::uint8_t>(byte)), keys);
}

// As the reader does: after each burst, a timeout while bytes are held.
std::vector<KeyCodes> Decode(const std::vector<std::string>& bursts) {
  KeyDecoder decoder;
  std::vector<KeyCodes> keys;
  for (const auto& burst : bursts) {
    FeedAll(decoder, burst, keys);
    // A burst that ends on a complete key leaves nothing held, so Expire is not called for it.
    // After Expire the decoder must be empty, or bytes of one burst would run into the next.
    if (decoder.Pending()) Collect(decoder.Expire(), keys);
    EXPECT_FALSE(decoder.Pending());
  }
  return keys;
}

// The case decodes to its keys, also when each burst is split at any byte and
// another decoder takes a whole key in the gap (state lives in the object).
void ExpectCase(const Case& row) {
  SCOPED_TRACE(row.name);
  EXPECT_EQ(Decode(row.bursts), row.keys);
  for (std::size_t burst = 0; burst < row.bursts.size(); ++burst) {
    // Splits run from 1 to size - 1, so both parts have at least one byte. "\x1b[A" is tried as
    // 1+2 and 2+1 bytes; a burst of one byte has no split and is covered by the plain Decode
    // above.
    for (std::size_t split = 1; split < row.bursts[burst].size(); ++split) {
      SCOPED_TRACE("split after byte " + std::to_string(split) + " of burst " + std::to_string(burst));
      KeyDecoder decoder;
      KeyDecoder other;
      std::vector<KeyCodes> keys;
      std::vector<KeyCodes> other_keys;
      for (std::size_t i = 0; i < row.bursts.size(); ++i) {
        const std::string_view bytes = row.bursts[i];
        if (i == burst) {
          // No Expire comes between the two parts: the split stands for a read that ended early,
          // not for silence. A decoder that settled its held bytes at the end of a read would fail
          // here.
          FeedAll(decoder, bytes.substr(0, split), keys);
          FeedAll(other, "\x1b[A", other_keys);
          FeedAll(decoder, bytes.substr(split), keys);
        } else {
          FeedAll(decoder, bytes, keys);
        }
        // Each burst, split or not, still ends with its silence, so the expected keys are the same
        // as for Decode.
        if (decoder.Pending()) Collect(decoder.Expire(), keys);
      }
      EXPECT_EQ(keys, row.keys);
      // The other decoder was fed in the middle of this one's sequence. It must give its own Up
      // and nothing else, which fails if the two share held bytes.
      EXPECT_EQ(other_keys, std::vector<KeyCodes>{kUp});
    }
  }
}

// A key sent as one burst comes out with its last byte and not before: its
// bytes are held, never given out as keys of their own.
void ExpectWholeKey(const Case& row) {
  SCOPED_TRACE(row.name);
  // The byte-by-byte check makes sense just for one burst that gives one key; rows with more of
  // either belong in ExpectCases.
  ASSERT_EQ(row.bursts.size(), 1u);
  ASSERT_EQ(row.keys.size(), 1u);
  const std::string& bytes = row.bursts[0];
  KeyDecoder decoder;
  // Stops before the last byte. For "\x1b[A" it feeds ESC and '[', and after each the decoder must
  // give nothing and report bytes held. For a key of one byte the loop does not run.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const DecodedKeys decoded = decoder.Feed(static_cast<std::uint8_t>(bytes[i]));
    EXPECT_EQ(decoded.count, 0u) << "after byte " << i;
    EXPECT_TRUE(decoder.Pending()) << "after byte " << i;
  }
  const DecodedKeys decoded = decoder.Feed(static_cast<std::uint8_t>(bytes.back()));
  // The key must come from Feed itself, with no help from Expire: a finished sequence must not
  // cost the user a timeout.
  ASSERT_EQ(decoded.count, 1u);
  EXPECT_EQ(decoded.keys[0], row.keys[0]);
  EXPECT_FALSE(decoder.Pending());
}

void ExpectCases(std::initializer_list<Case> rows) {
  for (const auto& row : rows) ExpectCase(row);
}

// Runs both checks, as they catch different errors: ExpectCase looks at the keys after splits and
// timeouts, ExpectWholeKey at the moment the key is given out.
void ExpectWholeKeys(std::initializer_list<Case> rows) {
  for (const auto& row : rows) {
    ExpectCase(row);
    ExpectWholeKey(row);
  }
}

// Byte 127 and byte 8 both come out as 8, since terminals differ in what Backspace sends. Byte 0
// cannot be a character key, because a character of 0 marks a scan-code key, so it becomes
// Scan(0x03). Its row builds the string from a count, as the literal "\0" would give an empty
// std::string.
TEST(KeyDecoderTest, AsciiAndControlKeysAreTheirCodes) {
  ExpectCases({
      {"small letter", {"a"}, {Char('a')}},
      {"capital letter", {"Z"}, {Char('Z')}},
      {"digit", {"7"}, {Char('7')}},
      {"space", {" "}, {Char(' ')}},
      {"tilde", {"~"}, {Char('~')}},
      {"enter", {"\r"}, {Char(13)}},
      {"tab", {"\t"}, {Char(9)}},
      {"backspace sent as DEL", {"\x7f"}, {Char(8)}},
      {"backspace sent as BS", {"\b"}, {Char(8)}},
      {"ctrl-a", {"\x01"}, {Char(1)}},
      {"ctrl-j", {"\n"}, {Char(10)}},
      {"ctrl-@ is the PC's ctrl-2", {std::string(1, '\0')}, {Scan(0x03)}},
      {"several keys in one read", {"ab\r"}, {Char('a'), Char('b'), Char(13)}},
  });
}

// The bytes are gathered into one code point, which is then looked up in code page 437: C3 A9 is
// U+00E9 and becomes 0x82. A well-formed character that the page lacks costs one question mark
// however long it is, so the three bytes of the euro sign give one key. The smiling face gives
// 0x01, the same code as Ctrl-A.
TEST(KeyDecoderTest, Utf8CharacterIsOneKeyWithItsCodePage437Byte) {
  ExpectWholeKeys({
      {"e acute", {"\xC3\xA9"}, {Char(0x82)}},
      {"capital e acute", {"\xC3\x89"}, {Char(0x90)}},
      {"u diaeresis", {"\xC3\xBC"}, {Char(0x81)}},
      {"n tilde", {"\xC3\xB1"}, {Char(0xA4)}},
      {"pound sign", {"\xC2\xA3"}, {Char(0x9C)}},
      {"sharp s", {"\xC3\x9F"}, {Char(0xE1)}},
      {"no-break space", {"\xC2\xA0"}, {Char(0xFF)}},
      {"box light horizontal", {"\xE2\x94\x80"}, {Char(0xC4)}},
      {"full block", {"\xE2\x96\x88"}, {Char(0xDB)}},
      {"greek small pi", {"\xCF\x80"}, {Char(0xE3)}},
      {"white smiling face, a control byte's glyph", {"\xE2\x98\xBA"}, {Char(0x01)}},
      {"euro sign, not in the code page", {"\xE2\x82\xAC"}, {kBad}},
      {"cyrillic zhe, not in the code page", {"\xD0\x96"}, {kBad}},
      {"emoji, four bytes", {"\xF0\x9F\x98\x80"}, {kBad}},
  });
}

// Here the count goes by bytes, not by characters: E2 82 followed by 'a' gives two question marks
// and then the letter, which must not be swallowed. Forms that UTF-8 forbids are refused even
// though their length is right: ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be
// U+110000, one past the last code point. After ESC a bad byte still gives its question mark, with
// no separate key for the ESC.
TEST(KeyDecoderTest, BrokenUtf8IsOneQuestionMarkPerBadByte) {
  // Literals such as "\xC3" "a" are in two pieces because a hex escape takes as many hex digits as
  // follow; "\xC3a" would be read as one escape.
  ExpectCases({
      {"stray continuation byte", {"\x80"}, {kBad}},
      {"two stray continuation bytes", {"\x80\xBF"}, {kBad, kBad}},
      {"lead byte then ASCII", {"\xC3" "a"}, {kBad, Char('a')}},
      {"three-byte character cut after two", {"\xE2\x82" "a"}, {kBad, kBad, Char('a')}},
      {"four-byte character cut after three", {"\xF0\x9F\x98" "a"}, {kBad, kBad, kBad, Char('a')}},
      {"lead byte then a whole character", {"\xC3\xC3\xA9"}, {kBad, Char(0x82)}},
      {"cut off, then silence", {"\xE2\x82"}, {kBad, kBad}},
      {"cut off by a sequence", {"\xE2\x1b[A"}, {kBad, kUp}},
      {"overlong two-byte form", {"\xC0\x80"}, {kBad, kBad}},
      {"overlong C1 lead", {"\xC1\xBF"}, {kBad, kBad}},
      {"overlong three-byte form", {"\xE0\x80\x80"}, {kBad, kBad, kBad}},
      {"surrogate", {"\xED\xA0\x80"}, {kBad, kBad, kBad}},
      {"past U+10FFFF", {"\xF4\x90\x80\x80"}, {kBad, kBad, kBad, kBad}},
      {"byte F5", {"\xF5"}, {kBad}},
      {"bytes FE FF", {"\xFE\xFF"}, {kBad, kBad}},
      {"alt with a stray byte", {"\x1b\x80"}, {kBad}},
      {"alt with a cut-off character", {"\x1b\xE2\x82", "a"}, {kBad, kBad, Char('a')}},
  });
}

// Several forms lead to the same code, since terminals disagree and a program can switch the
// cursor keys to application mode. Home alone arrives as ESC [ H, ESC O H, ESC [ 1 ~ or ESC [ 7 ~,
// and each must be 0x47.
TEST(KeyDecoderTest, CursorAndEditingKeysGiveTheirScanCodes) {
  ExpectWholeKeys({
      {"up", {"\x1b[A"}, {Scan(0x48)}},
      {"down", {"\x1b[B"}, {Scan(0x50)}},
      {"right", {"\x1b[C"}, {Scan(0x4D)}},
      {"left", {"\x1b[D"}, {Scan(0x4B)}},
      {"up, application mode", {"\x1bOA"}, {Scan(0x48)}},
      {"down, application mode", {"\x1bOB"}, {Scan(0x50)}},
      {"right, application mode", {"\x1bOC"}, {Scan(0x4D)}},
      {"left, application mode", {"\x1bOD"}, {Scan(0x4B)}},
      {"home", {"\x1b[H"}, {Scan(0x47)}},
      {"home, application mode", {"\x1bOH"}, {Scan(0x47)}},
      {"home as find", {"\x1b[1~"}, {Scan(0x47)}},
      {"home, rxvt", {"\x1b[7~"}, {Scan(0x47)}},
      {"end", {"\x1b[F"}, {Scan(0x4F)}},
      {"end, application mode", {"\x1bOF"}, {Scan(0x4F)}},
      {"end as select", {"\x1b[4~"}, {Scan(0x4F)}},
      {"end, rxvt", {"\x1b[8~"}, {Scan(0x4F)}},
      {"page up", {"\x1b[5~"}, {Scan(0x49)}},
      {"page down", {"\x1b[6~"}, {Scan(0x51)}},
      {"insert", {"\x1b[2~"}, {Scan(0x52)}},
      {"delete", {"\x1b[3~"}, {Scan(0x53)}},
      {"keypad 5, xterm", {"\x1b[E"}, {Scan(0x4C)}},
      {"keypad 5, Linux console", {"\x1b[G"}, {Scan(0x4C)}},
      {"shift-tab", {"\x1b[Z"}, {Scan(0x0F)}},
  });
}

// F1 to F10 have consecutive codes, so F10 is 0x3B + 9 = 0x44, but F11 and F12 jump to 0x85 and
// 0x86. The numbers before the tilde have gaps as well: F5 is 15 and F6 is 17, F10 is 21 and F11
// is 23. In the Linux console form the second '[' must not end the sequence, as one more letter
// follows it.
TEST(KeyDecoderTest, FunctionKeysGiveTheirScanCodes) {
  ExpectWholeKeys({
      {"F1", {"\x1bOP"}, {Scan(0x3B)}},
      {"F2", {"\x1bOQ"}, {Scan(0x3C)}},
      {"F3", {"\x1bOR"}, {Scan(0x3D)}},
      {"F4", {"\x1bOS"}, {Scan(0x3E)}},
      {"F1, vt220", {"\x1b[11~"}, {Scan(0x3B)}},
      {"F2, vt220", {"\x1b[12~"}, {Scan(0x3C)}},
      {"F3, vt220", {"\x1b[13~"}, {Scan(0x3D)}},
      {"F4, vt220", {"\x1b[14~"}, {Scan(0x3E)}},
      {"F5", {"\x1b[15~"}, {Scan(0x3F)}},
      {"F6", {"\x1b[17~"}, {Scan(0x40)}},
      {"F7", {"\x1b[18~"}, {Scan(0x41)}},
      {"F8", {"\x1b[19~"}, {Scan(0x42)}},
      {"F9", {"\x1b[20~"}, {Scan(0x43)}},
      {"F10", {"\x1b[21~"}, {Scan(0x44)}},
      {"F11", {"\x1b[23~"}, {Scan(0x85)}},
      {"F12", {"\x1b[24~"}, {Scan(0x86)}},
      {"F1, Linux console", {"\x1b[[A"}, {Scan(0x3B)}},
      {"F2, Linux console", {"\x1b[[B"}, {Scan(0x3C)}},
      {"F3, Linux console", {"\x1b[[C"}, {Scan(0x3D)}},
      {"F4, Linux console", {"\x1b[[D"}, {Scan(0x3E)}},
      {"F5, Linux console", {"\x1b[[E"}, {Scan(0x3F)}},
  });
}

// The modifier number is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is Ctrl; 7 is
// 1 + 2 + 4, Ctrl with Alt, where Alt wins; 6 is Ctrl with Shift, where Ctrl wins; and 9 is Meta,
// taken as Alt. For F1 to F10 the code moves by a fixed step: F1 at 0x3B becomes 0x54 with Shift,
// 0x5E with Ctrl and 0x68 with Alt. Shift leaves the cursor and editing keys at their plain code.
TEST(KeyDecoderTest, ModifiedKeysGiveThePcExtendedCodes) {
  // Some terminals leave out the leading 1, so a single number before a letter is the modifier:
  // ESC [ 5 A is Ctrl-Up. Before a tilde the first number names the key instead: ESC [ 5 ~ is Page
  // Up. Digits after ESC O must be held too, or ESC O 2 P would fall apart into separate keys.
  ExpectWholeKeys({
      {"shift-F1", {"\x1b[1;2P"}, {Scan(0x54)}},
      {"shift-F5", {"\x1b[15;2~"}, {Scan(0x58)}},
      {"shift-F10", {"\x1b[21;2~"}, {Scan(0x5D)}},
      {"ctrl-F1", {"\x1b[1;5P"}, {Scan(0x5E)}},
      {"ctrl-F10", {"\x1b[21;5~"}, {Scan(0x67)}},
      {"alt-F1", {"\x1b[1;3P"}, {Scan(0x68)}},
      {"alt-F10", {"\x1b[21;3~"}, {Scan(0x71)}},
      {"shift-F11", {"\x1b[23;2~"}, {Scan(0x87)}},
      {"shift-F12", {"\x1b[24;2~"}, {Scan(0x88)}},
      {"ctrl-F11", {"\x1b[23;5~"}, {Scan(0x89)}},
      {"ctrl-F12", {"\x1b[24;5~"}, {Scan(0x8A)}},
      {"alt-F11", {"\x1b[23;3~"}, {Scan(0x8B)}},
      {"alt-F12", {"\x1b[24;3~"}, {Scan(0x8C)}},
      {"shift-up is up", {"\x1b[1;2A"}, {Scan(0x48)}},
      {"shift-home is home", {"\x1b[1;2H"}, {Scan(0x47)}},
      {"shift-delete is delete", {"\x1b[3;2~"}, {Scan(0x53)}},
      {"ctrl-left", {"\x1b[1;5D"}, {Scan(0x73)}},
      {"ctrl-right", {"\x1b[1;5C"}, {Scan(0x74)}},
      {"ctrl-end", {"\x1b[1;5F"}, {Scan(0x75)}},
      {"ctrl-page down", {"\x1b[6;5~"}, {Scan(0x76)}},
      {"ctrl-home", {"\x1b[1;5H"}, {Scan(0x77)}},
      {"ctrl-page up", {"\x1b[5;5~"}, {Scan(0x84)}},
      {"ctrl-up", {"\x1b[1;5A"}, {Scan(0x8D)}},
      {"ctrl-down", {"\x1b[1;5B"}, {Scan(0x91)}},
      {"ctrl-insert", {"\x1b[2;5~"}, {Scan(0x92)}},
      {"ctrl-delete", {"\x1b[3;5~"}, {Scan(0x93)}},
      {"ctrl-keypad 5", {"\x1b[1;5E"}, {Scan(0x8F)}},
      {"alt-home", {"\x1b[1;3H"}, {Scan(0x97)}},
      {"alt-up", {"\x1b[1;3A"}, {Scan(0x98)}},
      {"alt-page up", {"\x1b[5;3~"}, {Scan(0x99)}},
      {"alt-left", {"\x1b[1;3D"}, {Scan(0x9B)}},
      {"alt-right", {"\x1b[1;3C"}, {Scan(0x9D)}},
      {"alt-end", {"\x1b[1;3F"}, {Scan(0x9F)}},
      {"alt-down", {"\x1b[1;3B"}, {Scan(0xA0)}},
      {"alt-page down", {"\x1b[6;3~"}, {Scan(0xA1)}},
      {"alt-insert", {"\x1b[2;3~"}, {Scan(0xA2)}},
      {"alt-delete", {"\x1b[3;3~"}, {Scan(0xA3)}},
      {"ctrl-alt-up: alt wins", {"\x1b[1;7A"}, {Scan(0x98)}},
      {"ctrl-shift-F5: ctrl wins", {"\x1b[15;6~"}, {Scan(0x62)}},
      {"meta-up counts as alt", {"\x1b[1;9A"}, {Scan(0x98)}},
      {"modifier without the leading 1", {"\x1b[5A"}, {Scan(0x8D)}},
      {"modifier in SS3", {"\x1bO2P"}, {Scan(0x54)}},
      {"modifier after 1 in SS3", {"\x1bO1;5A"}, {Scan(0x8D)}},
      {"ctrl-shift-tab", {"\x1b[1;6Z"}, {Scan(0x94)}},
  });
}

// In these rxvt forms the last byte carries the modifier: '$' is Shift, '^' Ctrl and '@' both. A
// small letter means Shift after ESC [ but Ctrl after ESC O. F13 to F20 stand for Shift with the
// key ten lower, so F13 is Shift-F3, 0x56. An ESC in front of a whole sequence adds Alt, which
// then wins over a Ctrl inside it.
TEST(KeyDecoderTest, RxvtAndLinuxConsoleModifiedKeys) {
  // The '$' must end the sequence at once, although standard control sequences use that byte as an
  // intermediate one with more to follow. A decoder that waited for another byte would fail the
  // whole-key check on these rows.
  ExpectWholeKeys({
      {"shift-insert, rxvt", {"\x1b[2$"}, {Scan(0x52)}},
      {"shift-up, rxvt", {"\x1b[a"}, {Scan(0x48)}},
      {"shift-left, rxvt", {"\x1b[d"}, {Scan(0x4B)}},
      {"ctrl-up, rxvt", {"\x1bOa"}, {Scan(0x8D)}},
      {"ctrl-down, rxvt", {"\x1bOb"}, {Scan(0x91)}},
      {"ctrl-right, rxvt", {"\x1bOc"}, {Scan(0x74)}},
      {"ctrl-left, rxvt", {"\x1bOd"}, {Scan(0x73)}},
      {"ctrl-F1, rxvt", {"\x1b[11^"}, {Scan(0x5E)}},
      {"ctrl-page up, rxvt", {"\x1b[5^"}, {Scan(0x84)}},
      {"ctrl-F12, rxvt", {"\x1b[24^"}, {Scan(0x8A)}},
      {"shift-F11, rxvt", {"\x1b[23$"}, {Scan(0x87)}},
      {"shift-F12, rxvt", {"\x1b[24$"}, {Scan(0x88)}},
      {"ctrl-shift-F11, rxvt: ctrl wins", {"\x1b[23@"}, {Scan(0x89)}},
      {"F13 is shift-F3", {"\x1b[25~"}, {Scan(0x56)}},
      {"F14 is shift-F4", {"\x1b[26~"}, {Scan(0x57)}},
      {"F15 is shift-F5", {"\x1b[28~"}, {Scan(0x58)}},
      {"F20 is shift-F10", {"\x1b[34~"}, {Scan(0x5D)}},
      {"ctrl F13 is ctrl-F3, rxvt", {"\x1b[25^"}, {Scan(0x60)}},
      {"meta up, rxvt: ESC before the key", {"\x1b\x1b[A"}, {Scan(0x98)}},
      {"meta F1: ESC before the key", {"\x1b\x1bOP"}, {Scan(0x68)}},
      {"alt-ctrl-up as ESC and ctrl-up", {"\x1b\x1b[1;5A"}, {Scan(0x98)}},
  });
}

// The codes follow the place of the key on the keyboard, not the alphabet: Q is 0x10 and P, nine
// keys on, is 0x19. Shift and Ctrl do not change the key that is found, so 'Q' gives the code of
// 'q', '!' that of '1', and byte 1 that of the A key. Where the PC has no Alt code, the ESC is
// dropped and the plain character comes out.
TEST(KeyDecoderTest, EscapeThenLetterOrDigitIsAltWithThatKey) {
  // The rows for a, 1, 9 and 0 split the literal after \x1b, because those characters are hex
  // digits and would be taken into the escape.
  ExpectWholeKeys({
      {"alt-q", {"\x1bq"}, {Scan(0x10)}},
      {"alt-Q, shifted", {"\x1bQ"}, {Scan(0x10)}},
      {"alt-p", {"\x1bp"}, {Scan(0x19)}},
      {"alt-a", {"\x1b" "a"}, {Scan(0x1E)}},
      {"alt-l", {"\x1bl"}, {Scan(0x26)}},
      {"alt-z", {"\x1bz"}, {Scan(0x2C)}},
      {"alt-m", {"\x1bm"}, {Scan(0x32)}},
      {"alt-M, shifted", {"\x1bM"}, {Scan(0x32)}},
      {"alt-1", {"\x1b" "1"}, {Scan(0x78)}},
      {"alt-9", {"\x1b" "9"}, {Scan(0x80)}},
      {"alt-0", {"\x1b" "0"}, {Scan(0x81)}},
      {"alt-minus", {"\x1b-"}, {Scan(0x82)}},
      {"alt-equals", {"\x1b="}, {Scan(0x83)}},
      {"alt-! is alt-1, as shift does not count", {"\x1b!"}, {Scan(0x78)}},
      {"alt-enter", {"\x1b\r"}, {Scan(0x1C)}},
      {"alt-backspace as DEL", {"\x1b\x7f"}, {Scan(0x0E)}},
      {"alt-backspace as BS", {"\x1b\b"}, {Scan(0x0E)}},
      {"alt-tab", {"\x1b\t"}, {Scan(0xA5)}},
      {"alt-ctrl-a finds the A key", {"\x1b\x01"}, {Scan(0x1E)}},
      {"alt-e acute has no alt code: e acute", {"\x1b\xC3\xA9"}, {Char(0x82)}},
      {"alt-space has no alt code: space", {"\x1b "}, {Char(' ')}},
  });
  // These prefixes can also begin a longer sequence: ESC ESC [ A is Alt-Up. The decoder has to
  // hold them until silence decides, so they complete in Expire and cannot go through
  // ExpectWholeKeys, which wants the key with the last byte.
  ExpectCases({
      {"ESC ESC then silence is alt-esc", {"\x1b\x1b"}, {Scan(0x01)}},
      {"ESC [ then silence is alt-[", {"\x1b["}, {Scan(0x1A)}},
      {"ESC O then silence is alt-O", {"\x1bO"}, {Scan(0x18)}},
  });
}

// A single ESC byte is either the Esc key or the start of something longer, and time alone tells
// them apart. The steps below check each side of that: nothing is given on Feed, Pending asks the
// reader to wait, and Expire turns the byte into the key.
TEST(KeyDecoderTest, LoneEscapeIsTheEscKeyAfterTheTimeout) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Expire().count, 0u) << "nothing held, nothing to give";
  EXPECT_EQ(decoder.Feed(0x1B).count, 0u);
  EXPECT_TRUE(decoder.Pending()) << "the reader must wait for the rest";
  const DecodedKeys expired = decoder.Expire();
  // A fatal check, so that keys[0] is not compared when no key came out.
  ASSERT_EQ(expired.count, 1u);
  EXPECT_EQ(expired.keys[0], Char(27));
  EXPECT_FALSE(decoder.Pending());

  // The same bytes give different keys depending on the silence. Two ESC bytes in one burst are
  // Alt-Esc, but with a timeout between them they are two Esc keys. In a burst of three, the first
  // two pair up and the third waits on its own until the timeout.
  ExpectCases({
      {"esc, then a letter after the timeout", {"\x1b", "a"}, {Char(27), Char('a')}},
      {"esc, then up after the timeout", {"\x1b", "\x1b[A"}, {Char(27), kUp}},
      {"esc, then esc after the timeout", {"\x1b", "\x1b"}, {Char(27), Char(27)}},
      {"esc esc esc: alt-esc, then a lone esc", {"\x1b\x1b\x1b"}, {Scan(0x01), Char(27)}},
      {"esc esc and a letter: alt-esc, then the letter", {"\x1b\x1b" "a"}, {Scan(0x01), Char('a')}},
      {"esc and a character, then esc", {"\x1bq\x1b"}, {Scan(0x10), Char(27)}},
  });
}

// A well-formed sequence with no matching key is used up to its final byte and gives one {0, 0}.
// The extra character at the end of each row shows where the decoder stopped: were the end found
// too early, bytes such as '~' would show up as typed keys; were it found too late, the x or y
// would be missing. In the last row '$' ends the sequence even without a number, while the space
// in the intermediate-byte row does not.
TEST(KeyDecoderTest, UnknownSequenceIsOneKeyAndLeaksNothing) {
  ExpectCases({
      {"unknown number", {"\x1b[99~x"}, {kUnknown, Char('x')}},
      {"number 0", {"\x1b[0~x"}, {kUnknown, Char('x')}},
      {"unknown final", {"\x1b[5xy"}, {kUnknown, Char('y')}},
      {"unknown SS3 final", {"\x1bOzy"}, {kUnknown, Char('y')}},
      {"unknown Linux console key", {"\x1b[[Zy"}, {kUnknown, Char('y')}},
      {"private marker (a terminal's report)", {"\x1b[?1;2cy"}, {kUnknown, Char('y')}},
      {"sub-parameter", {"\x1b[1:2Ay"}, {kUnknown, Char('y')}},
      {"intermediate byte", {"\x1b[1 Ay"}, {kUnknown, Char('y')}},
      {"four parameters", {"\x1b[1;2;3;4Ay"}, {kUnknown, Char('y')}},
      {"three parameters, not xterm's character form", {"\x1b[3;5;7~y"}, {kUnknown, Char('y')}},
      {"rxvt suffix without a number", {"\x1b[$y"}, {kUnknown, Char('y')}},
  });
}

// A control byte or a byte above 127 cannot belong to a sequence, so it ends the unfinished one
// and is then decoded afresh. In ESC [ 1 2 followed by Enter, the first four bytes become one
// unknown key and Enter stays 13. An ESC that breaks in must start a new sequence and not be lost,
// which the Up in the first row shows. After silence the old prefix no longer counts: the 'A'
// after ESC [ [ is a letter and not F1.
TEST(KeyDecoderTest, BrokenSequenceIsOneKeyAndTheBreakingByteItsOwn) {
  ExpectCases({
      {"cut off by ESC", {"\x1b[1;5\x1b[A"}, {kUnknown, kUp}},
      {"cut off by enter", {"\x1b[12\r"}, {kUnknown, Char(13)}},
      {"cut off by DEL", {"\x1b[2\x7f"}, {kUnknown, Char(8)}},
      {"cut off by a UTF-8 character", {"\x1b[2\xC3\xA9"}, {kUnknown, Char(0x82)}},
      {"cut off in SS3", {"\x1bO5\r"}, {kUnknown, Char(13)}},
      {"cut off by silence", {"\x1b[1;5", "a"}, {kUnknown, Char('a')}},
      {"Linux console form cut off by silence", {"\x1b[[", "A"}, {kUnknown, Char('A')}},
  });
}

// Two layouts carry a character as a decimal number. ESC [ 97 ; 5 u has the character first and
// the modifier second: 'a' with Ctrl, which is 97 & 0x1F = 1. ESC [ 27 ; 3 ; 120 ~ has a fixed 27,
// then the modifier, then the character: Alt with 'x', 0x2D. The number is a code point and not a
// code page byte, so 233 still has to be looked up and becomes 0x82. 1114112 is 0x110000, just
// past the last code point, and gives a question mark.
TEST(KeyDecoderTest, CharacterWithModifiersInCsiForms) {
  ExpectWholeKeys({
      {"ctrl-a, CSI u", {"\x1b[97;5u"}, {Char(0x01)}},
      {"alt-a, CSI u", {"\x1b[97;3u"}, {Scan(0x1E)}},
      {"ctrl-2, CSI u", {"\x1b[50;5u"}, {Scan(0x03)}},
      {"ctrl-enter, CSI u", {"\x1b[13;5u"}, {Char(0x0A)}},
      {"shift-enter, CSI u", {"\x1b[13;2u"}, {Char(13)}},
      {"ctrl-tab, CSI u", {"\x1b[9;5u"}, {Scan(0x94)}},
      {"ctrl-backspace, CSI u", {"\x1b[127;5u"}, {Char(0x7F)}},
      {"e acute, CSI u", {"\x1b[233u"}, {Char(0x82)}},
      {"past U+10FFFF, CSI u", {"\x1b[1114112u"}, {kBad}},
      {"ctrl-1 has no ctrl code: 1", {"\x1b[49;5u"}, {Char('1')}},
      {"alt-x, modifyOtherKeys", {"\x1b[27;3;120~"}, {Scan(0x2D)}},
      {"ctrl-i, modifyOtherKeys", {"\x1b[27;5;105~"}, {Char(0x09)}},
  });
}

TEST(KeyDecoderTest, OverlongSequenceIsBoundedAndOneKey) {
  struct Overlong {
    std::string name;
    std::string body;
  };
  // Ten times the longest sequence the decoder holds.
  const std::size_t length = 10 * KeyDecoder::kMaxSequenceLength;
  // One row for each sort of byte that can stand between ESC [ and the final byte. The digits also
  // make a number far too large for an integer type, which must not wrap round to a known key.
  const std::vector<Overlong> rows = {
      {"digits", std::string(length, '7')},
      {"separators", std::string(length, ';')},
      {"private markers", std::string(length, '?')},
      {"intermediate bytes", std::string(length, ' ')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Past its limit the decoder must go on taking bytes without storing them until the sequence
    // ends. If it gave up at the limit, the remaining bytes would come out as typed keys.
    // ExpectCase replays the burst once for each split, so the work grows with the square of the
    // length; keep that in mind before raising the factor of ten.
    ExpectCases({
        {"ended by its final byte", {"\x1b[" + row.body + "A" + "b"}, {kUnknown, Char('b')}},
        {"ended by a control byte", {"\x1b[" + row.body + "\r"}, {kUnknown, Char(13)}},
        {"ended by silence", {"\x1b[" + row.body, "b"}, {kUnknown, Char('b')}},
        {"ended by ESC", {"\x1b[" + row.body + "\x1b[A"}, {kUnknown, kUp}},
    });
  }
}

// Terminal key bytes made by libvterm's keyboard.
class LibvtermKeyboard : public ::testing::Test {
 protected:
  // Makes a new terminal of 25 rows and 80 columns for each test, so a mode set in one test does
  // not carry over to another. UTF-8 is switched on so that characters past ASCII travel as the
  // decoder expects them. The state layer is what acts on mode requests like the one in
  // SetApplicationCursorKeys, so it has to be there before any key is pressed.
  void SetUp() override {
    terminal_ = vterm_new(25, 80);
    ASSERT_NE(terminal_, nullptr);
    vterm_set_utf8(terminal_, 1);
    vterm_obtain_state(terminal_);
  }
  void TearDown() override { vterm_free(terminal_); }

  // Puts libvterm's cursor keys in application mode (DECCKM), as a program
  // may ask.
  void SetApplicationCursorKeys() {
    const std::string_view mode = "\x1b[?1h";
    // In libvterm, input is what a program writes to the terminal; the key bytes come back through
    // the output side, which Read empties.
    vterm_input_write(terminal_, mode.data(), mode.size());
  }

  // Reads pieces of up to 64 bytes until none are left. Stopping early would leave bytes of this
  // key in front of those of the next.
  std::string Read() {
    std::string bytes;
    char buffer[64];
    for (std::size_t count; (count = vterm_output_read(terminal_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, count);
    }
    return bytes;
  }
  // Presses one key and takes its bytes at once, so the returned string belongs to that key alone
  // and can serve as one burst.
  std::string KeyBytes(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(terminal_, key, modifiers);
    return Read();
  }
  std::string CharacterBytes(char32_t character, VTermModifier modifiers) {
    vterm_keyboard_unichar(terminal_, character, modifiers);
    return Read();
  }

  // Owned by the fixture: made in SetUp and freed in TearDown.
  VTerm* terminal_ = nullptr;
};

// A key's codes on the PC, alone and with each modifier.
struct PcKeyRow {
  // The four code columns are picked by pointer to member in ExpectPcKeysFrom. A key that ignores
  // a modifier repeats its plain code there, as Up does for Shift.
  std::string_view name;
  VTermKey key;
  KeyCodes plain, shift, ctrl, alt;
};

const std::vector<PcKeyRow>& PcKeys() {
  // Built once, on the first call, and then shared by both cursor modes. The function keys need a
  // cast because the macro adds to an enumerator and gives an int, which C++ does not turn back
  // into VTermKey by itself.
  static const std::vector<PcKeyRow> rows = {
      {"enter", VTERM_KEY_ENTER, Char(13), Char(13), Char(0x0A), Scan(0x1C)},
      {"tab", VTERM_KEY_TAB, Char(9), Scan(0x0F), Scan(0x94), Scan(0xA5)},
      {"backspace", VTERM_KEY_BACKSPACE, Char(8), Char(8), Char(0x7F), Scan(0x0E)},
      {"escape", VTERM_KEY_ESCAPE, Char(27), Char(27), Char(27), Scan(0x01)},
      {"up", VTERM_KEY_UP, Scan(0x48), Scan(0x48), Scan(0x8D), Scan(0x98)},
      {"down", VTERM_KEY_DOWN, Scan(0x50), Scan(0x50), Scan(0x91), Scan(0xA0)},
      {"left", VTERM_KEY_LEFT, Scan(0x4B), Scan(0x4B), Scan(0x73), Scan(0x9B)},
      {"right", VTERM_KEY_RIGHT, Scan(0x4D), Scan(0x4D), Scan(0x74), Scan(0x9D)},
      {"insert", VTERM_KEY_INS, Scan(0x52), Scan(0x52), Scan(0x92), Scan(0xA2)},
      {"delete", VTERM_KEY_DEL, Scan(0x53), Scan(0x53), Scan(0x93), Scan(0xA3)},
      {"home", VTERM_KEY_HOME, Scan(0x47), Scan(0x47), Scan(0x77), Scan(0x97)},
      {"end", VTERM_KEY_END, Scan(0x4F), Scan(0x4F), Scan(0x75), Scan(0x9F)},
      {"page up", VTERM_KEY_PAGEUP, Scan(0x49), Scan(0x49), Scan(0x84), Scan(0x99)},
      {"page down", VTERM_KEY_PAGEDOWN, Scan(0x51), Scan(0x51), Scan(0x76), Scan(0xA1)},
      {"F1", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), Scan(0x3B), Scan(0x54), Scan(0x5E), Scan(0x68)},
      {"F2", static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), Scan(0x3C), Scan(0x55), Scan(0x5F), Scan(0x69)},
      {"F3", static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)), Scan(0x3D), Scan(0x56), Scan(0x60), Scan(0x6A)},
      {"F4", static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)), Scan(0x3E), Scan(0x57), Scan(0x61), Scan(0x6B)},
      {"F5", static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), Scan(0x3F), Scan(0x58), Scan(0x62), Scan(0x6C)},
      {"F6", static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)), Scan(0x40), Scan(0x59), Scan(0x63), Scan(0x6D)},
      {"F7", static_cast<VTermKey>(VTERM_KEY_FUNCTION(7)), Scan(0x41), Scan(0x5A), Scan(0x64), Scan(0x6E)},
      {"F8", static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)), Scan(0x42), Scan(0x5B), Scan(0x65), Scan(0x6F)},
      {"F9", static_cast<VTermKey>(VTERM_KEY_FUNCTION(9)), Scan(0x43), Scan(0x5C), Scan(0x66), Scan(0x70)},
      {"F10", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), Scan(0x44), Scan(0x5D), Scan(0x67), Scan(0x71)},
      {"F11", static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)), Scan(0x85), Scan(0x87), Scan(0x89), Scan(0x8B)},
      {"F12", static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), Scan(0x86), Scan(0x88), Scan(0x8A), Scan(0x8C)},
  };
  return rows;
}

// Each key alone and with every mix of modifiers: the PC takes Alt before
// Ctrl and Ctrl before Shift.
void ExpectPcKeysFrom(const std::function<std::string(VTermKey, VTermModifier)>& bytes_of) {
  // The modifiers are kept as an int because joining two enumerators with | gives an int; the cast
  // back to VTermModifier is made at the call.
  struct ModifierRow {
    std::string_view name;
    int modifiers;
    KeyCodes PcKeyRow::*expected;
  };
  // The mixes name the column that wins: Ctrl with Shift expects the ctrl code, and Alt with
  // either of the others the alt code. For F1, Ctrl with Alt must be 0x68 and not 0x5E.
  const std::vector<ModifierRow> modifier_rows = {
      {"alone", VTERM_MOD_NONE, &PcKeyRow::plain},
      {"shift", VTERM_MOD_SHIFT, &PcKeyRow::shift},
      {"ctrl", VTERM_MOD_CTRL, &PcKeyRow::ctrl},
      {"alt", VTERM_MOD_ALT, &PcKeyRow::alt},
      {"ctrl shift", VTERM_MOD_CTRL | VTERM_MOD_SHIFT, &PcKeyRow::ctrl},
      {"alt shift", VTERM_MOD_ALT | VTERM_MOD_SHIFT, &PcKeyRow::alt},
      {"ctrl alt", VTERM_MOD_CTRL | VTERM_MOD_ALT, &PcKeyRow::alt},
  };
  // 26 keys with 7 modifier rows make 182 cases, each also split at its inner bytes by ExpectCase.
  for (const auto& key : PcKeys()) {
    for (const auto& modifiers : modifier_rows) {
      const std::string bytes = bytes_of(key.key, static_cast<VTermModifier>(modifiers.modifiers));
      // Member access binds tighter than .*, so the last part reads as key.*(modifiers.expected):
      // the column of this key that the modifier row points to.
      ExpectCase({std::string(key.name) + " " + std::string(modifiers.name), {bytes}, {key.*modifiers.expected}});
    }
  }
}

TEST_F(LibvtermKeyboard, KeysGiveThePcCodes) {
  ExpectPcKeysFrom([this](VTermKey key, VTermModifier modifiers) { return KeyBytes(key, modifiers); });
}

TEST_F(LibvtermKeyboard, KeysInApplicationCursorModeGiveThePcCodes) {
  SetApplicationCursorKeys();
  // Guards the test itself. If the mode were not set, libvterm would send the normal forms again,
  // and the loop below would pass without having tried the application ones.
  ASSERT_EQ(KeyBytes(VTERM_KEY_UP, VTERM_MOD_NONE), "\x1bOA") << "the mode did not take";
  ExpectPcKeysFrom([this](VTermKey key, VTermModifier modifiers) { return KeyBytes(key, modifiers); });
}

TEST_F(LibvtermKeyboard, LettersAndDigitsWithModifiers) {
  struct Row {
    char character;
    std::uint8_t alt_scan_code;
  };
  std::vector<Row> rows;
  // Codes rise by one along a row of the keyboard, so a run needs just its first code: in
  // "qwertyuiop" the 'e' at index 2 gets 0x10 + 2 = 0x12. The characters must therefore stay in
  // keyboard order.
  const auto add_run = [&rows](std::string_view characters, std::uint8_t first_scan_code) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
      rows.push_back({characters[i], static_cast<std::uint8_t>(first_scan_code + i)});
    }
  };
  add_run("qwertyuiop", 0x10);
  add_run("asdfghjkl", 0x1E);
  add_run("zxcvbnm", 0x2C);
  add_run("123456789", 0x78);
  add_run("0", 0x81);
  for (const auto& row : rows) {
    const auto character = static_cast<std::uint8_t>(row.character);
    const std::string name(1, row.character);
    ExpectCase({name, {CharacterBytes(character, VTERM_MOD_NONE)}, {Char(character)}});
    ExpectCase({"alt " + name, {CharacterBytes(character, VTERM_MOD_ALT)}, {Scan(row.alt_scan_code)}});
    // Digits are left out here: they have no capital form, and the mask below does not give their
    // Ctrl codes.
    if (row.character >= 'a' && row.character <= 'z') {
      const auto upper = static_cast<char32_t>(row.character - 'a' + 'A');
      ExpectCase({"alt shifted " + name, {CharacterBytes(upper, VTERM_MOD_ALT)}, {Scan(row.alt_scan_code)}});
      // Ctrl keeps the low five bits of a letter: 'c' is 0x63 and gives 3. For 'i' this is 9 and
      // for 'm' 13, the same keys as Tab and Enter.
      ExpectCase({"ctrl " + name, {CharacterBytes(character, VTERM_MOD_CTRL)},
                  {Char(static_cast<std::uint8_t>(character & 0x1F))}});
    }
  }
  // Ctrl with a digit follows no mask: '6' is 0x36, whose low five bits are 0x16, yet the key is
  // 0x1E. Ctrl-2 is a scan-code key, as for byte 0 above, and Ctrl-[ has the same code as Esc, 27.
  // Where no Ctrl code exists, as for e acute, the character comes out as if typed alone.
  ExpectCases({
      {"ctrl 2", {CharacterBytes('2', VTERM_MOD_CTRL)}, {Scan(0x03)}},
      {"ctrl 6", {CharacterBytes('6', VTERM_MOD_CTRL)}, {Char(0x1E)}},
      {"ctrl [", {CharacterBytes('[', VTERM_MOD_CTRL)}, {Char(0x1B)}},
      {"e acute", {CharacterBytes(U'\u00E9', VTERM_MOD_NONE)}, {Char(0x82)}},
      {"ctrl e acute has no ctrl code: e acute", {CharacterBytes(U'\u00E9', VTERM_MOD_CTRL)}, {Char(0x82)}},
      {"box light vertical", {CharacterBytes(U'\u2502', VTERM_MOD_NONE)}, {Char(0xB3)}},
      {"euro sign", {CharacterBytes(U'\u20AC', VTERM_MOD_NONE)}, {kBad}},
  });
}

}  // namespace
