// Code page 437, the character set of the PC's text screen: the Unicode
// character that shows the glyph of each byte, and its UTF-8 form. The control
// bytes and 0x7F show the PC's pictures (faces, suits, arrows), as the screen
// does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

struct Cp437Glyph {
  char32_t code_point;
  std::string_view name;
};

// Indexed by the code page 437 byte.
inline constexpr std::array<Cp437Glyph, 256> kCp437 = {{
    {0x0020, "null, shown blank"},  // 0x00
    {0x263A, "white smiling face"},  // 0x01
    {0x263B, "black smiling face"},  // 0x02
    {0x2665, "heart"},  // 0x03
    {0x2666, "diamond"},  // 0x04
    {0x2663, "club"},  // 0x05
    {0x2660, "spade"},  // 0x06
    {0x2022, "bullet"},  // 0x07
    {0x25D8, "inverse bullet"},  // 0x08
    {0x25CB, "white circle"},  // 0x09
    {0x25D9, "inverse white circle"},  // 0x0A
    {0x2642, "male sign"},  // 0x0B
    {0x2640, "female sign"},  // 0x0C
    {0x266A, "eighth note"},  // 0x0D
    {0x266B, "beamed eighth notes"},  // 0x0E
    {0x263C, "white sun with rays"},  // 0x0F
    {0x25BA, "right-pointing pointer"},  // 0x10
    {0x25C4, "left-pointing pointer"},  // 0x11
    {0x2195, "up down arrow"},  // 0x12
    {0x203C, "double exclamation mark"},  // 0x13
    {0x00B6, "pilcrow"},  // 0x14
    {0x00A7, "section sign"},  // 0x15
    {0x25AC, "black rectangle"},  // 0x16
    {0x21A8, "up down arrow with base"},  // 0x17
    {0x2191, "upwards arrow"},  // 0x18
    {0x2193, "downwards arrow"},  // 0x19
    {0x2192, "rightwards arrow"},  // 0x1A
    {0x2190, "leftwards arrow"},  // 0x1B
    {0x221F, "right angle"},  // 0x1C
    {0x2194, "left right arrow"},  // 0x1D
    {0x25B2, "black up-pointing triangle"},  // 0x1E
    {0x25BC, "black down-pointing triangle"},  // 0x1F
    {0x0020, "space"},  // 0x20
    {0x0021, "exclamation mark"},  // 0x21
    {0x0022, "quotation mark"},  // 0x22
    {0x0023, "number sign"},  // 0x23
    {0x0024, "dollar sign"},  // 0x24
    {0x0025, "percent sign"},  // 0x25
    {0x0026, "ampersand"},  // 0x26
    {0x0027, "apostrophe"},  // 0x27
    {0x0028, "left parenthesis"},  // 0x28
    {0x0029, "right parenthesis"},  // 0x29
    {0x002A, "asterisk"},  // 0x2A
    {0x002B, "plus sign"},  // 0x2B
    {0x002C, "comma"},  // 0x2C
    {0x002D, "hyphen-minus"},  // 0x2D
    {0x002E, "full stop"},  // 0x2E
    {0x002F, "solidus"},  // 0x2F
    {0x0030, "digit zero"},  // 0x30
    {0x0031, "digit one"},  // 0x31
    {0x0032, "digit two"},  // 0x32
    {0x0033, "digit three"},  // 0x33
    {0x0034, "digit four"},  // 0x34
    {0x0035, "digit five"},  // 0x35
    {0x0036, "digit six"},  // 0x36
    {0x0037, "digit seven"},  // 0x37
    {0x0038, "digit eight"},  // 0x38
    {0x0039, "digit nine"},  // 0x39
    {0x003A, "colon"},  // 0x3A
    {0x003B, "semicolon"},  // 0x3B
    {0x003C, "less-than sign"},  // 0x3C
    {0x003D, "equals sign"},  // 0x3D
    {0x003E, "greater-than sign"},  // 0x3E
    {0x003F, "question mark"},  // 0x3F
    {0x0040, "commercial at"},  // 0x40
    {0x0041, "capital letter a"},  // 0x41
    {0x0042, "capital letter b"},  // 0x42
    {0x0043, "capital letter c"},  // 0x43
    {0x0044, "capital letter d"},  // 0x44
    {0x0045, "capital letter e"},  // 0x45
    {0x0046, "capital letter f"},  // 0x46
    {0x0047, "capital letter g"},  // 0x47
    {0x0048, "capital letter h"},  // 0x48
    {0x0049, "capital letter i"},  // 0x49
    {0x004A, "capital letter j"},  // 0x4A
    {0x004B, "capital letter k"},  // 0x4B
    {0x004C, "capital letter l"},  // 0x4C
    {0x004D, "capital letter m"},  // 0x4D
    {0x004E, "capital letter n"},  // 0x4E
    {0x004F, "capital letter o"},  // 0x4F
    {0x0050, "capital letter p"},  // 0x50
    {0x0051, "capital letter q"},  // 0x51
    {0x0052, "capital letter r"},  // 0x52
    {0x0053, "capital letter s"},  // 0x53
    {0x0054, "capital letter t"},  // 0x54
    {0x0055, "capital letter u"},  // 0x55
    {0x0056, "capital letter v"},  // 0x56
    {0x0057, "capital letter w"},  // 0x57
    {0x0058, "capital letter x"},  // 0x58
    {0x0059, "capital letter y"},  // 0x59
    {0x005A, "capital letter z"},  // 0x5A
    {0x005B, "left square bracket"},  // 0x5B
    {0x005C, "reverse solidus"},  // 0x5C
    {0x005D, "right square bracket"},  // 0x5D
    {0x005E, "circumflex accent"},  // 0x5E
    {0x005F, "low line"},  // 0x5F
    {0x0060, "grave accent"},  // 0x60
    {0x0061, "small letter a"},  // 0x61
    {0x0062, "small letter b"},  // 0x62
    {0x0063, "small letter c"},  // 0x63
    {0x0064, "small letter d"},  // 0x64
    {0x0065, "small letter e"},  // 0x65
    {0x0066, "small letter f"},  // 0x66
    {0x0067, "small letter g"},  // 0x67
    {0x0068, "small letter h"},  // 0x68
    {0x0069, "small letter i"},  // 0x69
    {0x006A, "small letter j"},  // 0x6A
    {0x006B, "small letter k"},  // 0x6B
    {0x006C, "small letter l"},  // 0x6C
    {0x006D, "small letter m"},  // 0x6D
    {0x006E, "small letter n"},  // 0x6E
    {0x006F, "small letter o"},  // 0x6F
    {0x0070, "small letter p"},  // 0x70
    {0x0071, "small letter q"},  // 0x71
    {0x0072, "small letter r"},  // 0x72
    {0x0073, "small letter s"},  // 0x73
    {0x0074, "small letter t"},  // 0x74
    {0x0075, "small letter u"},  // 0x75
    {0x0076, "small letter v"},  // 0x76
    {0x0077, "small letter w"},  // 0x77
    {0x0078, "small letter x"},  // 0x78
    {0x0079, "small letter y"},  // 0x79
    {0x007A, "small letter z"},  // 0x7A
    {0x007B, "left curly bracket"},  // 0x7B
    {0x007C, "vertical line"},  // 0x7C
    {0x007D, "right curly bracket"},  // 0x7D
    {0x007E, "tilde"},  // 0x7E
    {0x2302, "house"},  // 0x7F
    {0x00C7, "capital c with cedilla"},  // 0x80
    {0x00FC, "small u with diaeresis"},  // 0x81
    {0x00E9, "small e with acute"},  // 0x82
    {0x00E2, "small a with circumflex"},  // 0x83
    {0x00E4, "small a with diaeresis"},  // 0x84
    {0x00E0, "small a with grave"},  // 0x85
    {0x00E5, "small a with ring above"},  // 0x86
    {0x00E7, "small c with cedilla"},  // 0x87
    {0x00EA, "small e with circumflex"},  // 0x88
    {0x00EB, "small e with diaeresis"},  // 0x89
    {0x00E8, "small e with grave"},  // 0x8A
    {0x00EF, "small i with diaeresis"},  // 0x8B
    {0x00EE, "small i with circumflex"},  // 0x8C
    {0x00EC, "small i with grave"},  // 0x8D
    {0x00C4, "capital a with diaeresis"},  // 0x8E
    {0x00C5, "capital a with ring above"},  // 0x8F
    {0x00C9, "capital e with acute"},  // 0x90
    {0x00E6, "small ae"},  // 0x91
    {0x00C6, "capital ae"},  // 0x92
    {0x00F4, "small o with circumflex"},  // 0x93
    {0x00F6, "small o with diaeresis"},  // 0x94
    {0x00F2, "small o with grave"},  // 0x95
    {0x00FB, "small u with circumflex"},  // 0x96
    {0x00F9, "small u with grave"},  // 0x97
    {0x00FF, "small y with diaeresis"},  // 0x98
    {0x00D6, "capital o with diaeresis"},  // 0x99
    {0x00DC, "capital u with diaeresis"},  // 0x9A
    {0x00A2, "cent sign"},  // 0x9B
    {0x00A3, "pound sign"},  // 0x9C
    {0x00A5, "yen sign"},  // 0x9D
    {0x20A7, "peseta sign"},  // 0x9E
    {0x0192, "small f with hook"},  // 0x9F
    {0x00E1, "small a with acute"},  // 0xA0
    {0x00ED, "small i with acute"},  // 0xA1
    {0x00F3, "small o with acute"},  // 0xA2
    {0x00FA, "small u with acute"},  // 0xA3
    {0x00F1, "small n with tilde"},  // 0xA4
    {0x00D1, "capital n with tilde"},  // 0xA5
    {0x00AA, "feminine ordinal indicator"},  // 0xA6
    {0x00BA, "masculine ordinal indicator"},  // 0xA7
    {0x00BF, "inverted question mark"},  // 0xA8
    {0x2310, "reversed not sign"},  // 0xA9
    {0x00AC, "not sign"},  // 0xAA
    {0x00BD, "vulgar fraction one half"},  // 0xAB
    {0x00BC, "vulgar fraction one quarter"},  // 0xAC
    {0x00A1, "inverted exclamation mark"},  // 0xAD
    {0x00AB, "left-pointing double angle quotation mark"},  // 0xAE
    {0x00BB, "right-pointing double angle quotation mark"},  // 0xAF
    {0x2591, "light shade"},  // 0xB0
    {0x2592, "medium shade"},  // 0xB1
    {0x2593, "dark shade"},  // 0xB2
    {0x2502, "box light vertical"},  // 0xB3
    {0x2524, "box light vertical and left"},  // 0xB4
    {0x2561, "box vertical single and left double"},  // 0xB5
    {0x2562, "box vertical double and left single"},  // 0xB6
    {0x2556, "box down double and left single"},  // 0xB7
    {0x2555, "box down single and left double"},  // 0xB8
    {0x2563, "box double vertical and left"},  // 0xB9
    {0x2551, "box double vertical"},  // 0xBA
    {0x2557, "box double down and left"},  // 0xBB
    {0x255D, "box double up and left"},  // 0xBC
    {0x255C, "box up double and left single"},  // 0xBD
    {0x255B, "box up single and left double"},  // 0xBE
    {0x2510, "box light down and left"},  // 0xBF
    {0x2514, "box light up and right"},  // 0xC0
    {0x2534, "box light up and horizontal"},  // 0xC1
    {0x252C, "box light down and horizontal"},  // 0xC2
    {0x251C, "box light vertical and right"},  // 0xC3
    {0x2500, "box light horizontal"},  // 0xC4
    {0x253C, "box light vertical and horizontal"},  // 0xC5
    {0x255E, "box vertical single and right double"},  // 0xC6
    {0x255F, "box vertical double and right single"},  // 0xC7
    {0x255A, "box double up and right"},  // 0xC8
    {0x2554, "box double down and right"},  // 0xC9
    {0x2569, "box double up and horizontal"},  // 0xCA
    {0x2566, "box double down and horizontal"},  // 0xCB
    {0x2560, "box double vertical and right"},  // 0xCC
    {0x2550, "box double horizontal"},  // 0xCD
    {0x256C, "box double vertical and horizontal"},  // 0xCE
    {0x2567, "box up single and horizontal double"},  // 0xCF
    {0x2568, "box up double and horizontal single"},  // 0xD0
    {0x2564, "box down single and horizontal double"},  // 0xD1
    {0x2565, "box down double and horizontal single"},  // 0xD2
    {0x2559, "box up double and right single"},  // 0xD3
    {0x2558, "box up single and right double"},  // 0xD4
    {0x2552, "box down single and right double"},  // 0xD5
    {0x2553, "box down double and right single"},  // 0xD6
    {0x256B, "box vertical double and horizontal single"},  // 0xD7
    {0x256A, "box vertical single and horizontal double"},  // 0xD8
    {0x2518, "box light up and left"},  // 0xD9
    {0x250C, "box light down and right"},  // 0xDA
    {0x2588, "full block"},  // 0xDB
    {0x2584, "lower half block"},  // 0xDC
    {0x258C, "left half block"},  // 0xDD
    {0x2590, "right half block"},  // 0xDE
    {0x2580, "upper half block"},  // 0xDF
    {0x03B1, "greek small alpha"},  // 0xE0
    {0x00DF, "small sharp s"},  // 0xE1
    {0x0393, "greek capital gamma"},  // 0xE2
    {0x03C0, "greek small pi"},  // 0xE3
    {0x03A3, "greek capital sigma"},  // 0xE4
    {0x03C3, "greek small sigma"},  // 0xE5
    {0x00B5, "micro sign"},  // 0xE6
    {0x03C4, "greek small tau"},  // 0xE7
    {0x03A6, "greek capital phi"},  // 0xE8
    {0x0398, "greek capital theta"},  // 0xE9
    {0x03A9, "greek capital omega"},  // 0xEA
    {0x03B4, "greek small delta"},  // 0xEB
    {0x221E, "infinity"},  // 0xEC
    {0x03C6, "greek small phi"},  // 0xED
    {0x03B5, "greek small epsilon"},  // 0xEE
    {0x2229, "intersection"},  // 0xEF
    {0x2261, "identical to"},  // 0xF0
    {0x00B1, "plus-minus sign"},  // 0xF1
    {0x2265, "greater-than or equal to"},  // 0xF2
    {0x2264, "less-than or equal to"},  // 0xF3
    {0x2320, "top half integral"},  // 0xF4
    {0x2321, "bottom half integral"},  // 0xF5
    {0x00F7, "division sign"},  // 0xF6
    {0x2248, "almost equal to"},  // 0xF7
    {0x00B0, "degree sign"},  // 0xF8
    {0x2219, "bullet operator"},  // 0xF9
    {0x00B7, "middle dot"},  // 0xFA
    {0x221A, "square root"},  // 0xFB
    {0x207F, "superscript small n"},  // 0xFC
    {0x00B2, "superscript two"},  // 0xFD
    {0x25A0, "black square"},  // 0xFE
    {0x00A0, "no-break space"},  // 0xFF
}};

// Indexed by the code page 437 byte: its glyph's character. The table the
// program reads as it runs, so that the glyphs' names stay in the source.
inline constexpr std::array<char32_t, 256> kCp437CodePoints = [] {
  std::array<char32_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = kCp437[byte].code_point;
  return table;
}();

// A glyph's character in UTF-8, as the terminals of today take it: all of
// code page 437's are in the Basic Multilingual Plane, 1 to 3 bytes.
struct Cp437Utf8 {
  std::array<char, 3> bytes{};
  std::uint8_t length = 0;
  constexpr std::string_view text() const { return {bytes.data(), length}; }
};

// Indexed by the code page 437 byte: its glyph's character in UTF-8.
inline constexpr std::array<Cp437Utf8, 256> kUtf8ForCp437 = [] {
  std::array<Cp437Utf8, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const char32_t c = kCp437[byte].code_point;
    Cp437Utf8& out = table[byte];
    if (c < 0x80) {
      out = {{static_cast<char>(c)}, 1};
    } else if (c < 0x800) {
      out = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2};
    } else {
      out = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))},
             3};
    }
  }
  return table;
}();

// The code page 437 byte that shows this character: ASCII as itself, any
// other character by its glyph (the pictures of the control bytes included).
constexpr std::optional<std::uint8_t> Cp437ByteOf(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  for (std::size_t byte = 1; byte < kCp437CodePoints.size(); ++byte) {
    if (kCp437CodePoints[byte] == character) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

// Only reached at compile time: a character the code page lacks, or a control
// byte, makes a text ill-formed.
void CharacterNotInCodePage437();

// The printable code page 437 byte of a character in a screen text.
consteval char Cp437Byte(char32_t code_point) {
  const std::optional<std::uint8_t> byte = Cp437ByteOf(code_point);
  if (!byte || *byte < 0x20 || *byte == 0x7F) CharacterNotInCodePage437();
  return static_cast<char>(*byte);
}

// A code page 437 text made at compile time from a UTF-8 literal, so that the
// glyphs of a text can be read in the source as they appear on the screen.
template <std::size_t N>
class Cp437String {
 public:
  consteval Cp437String(const char (&utf8)[N]) {
    for (std::size_t i = 0; i + 1 < N;) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
      char32_t code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
      for (std::size_t k = 1; k < length; ++k) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      }
      bytes_[size_++] = Cp437Byte(code_point);
      i += length;
    }
  }
  constexpr operator std::string_view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, N> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace console
