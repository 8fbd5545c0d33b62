// The screen texts: lengths, byte set, and the rules the logo picture keeps.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "release_screen/texts.h"

namespace {

using console::ScreenText;
using namespace release_screen::texts;

struct Text {
  const char* label;
  ScreenText bytes;
  std::size_t length;
};

// Lengths are in bytes, which equal screen cells as each glyph is a single byte. T17 is meant to
// be empty, so its length is the only thing checked.
const Text kTexts[] = {
    {"T01", T01, 79}, {"T02", T02, 79}, {"T03", T03, 30}, {"T04", T04, 77}, {"T05", T05, 79},
    {"T06", T06, 79}, {"T07", T07, 79}, {"T08", T08, 79}, {"T09", T09, 79}, {"T10", T10, 79},
    {"T11", T11, 79}, {"T12", T12, 79}, {"T13", T13, 79}, {"T14", T14, 79}, {"T15", T15, 79},
    {"T16", T16, 77}, {"T17", T17, 0},  {"T18", T18, 42}, {"T19", T19, 78}, {"T20", T20, 73},
    {"T21", T21, 65}, {"T22", T22, 70}, {"T23", T23, 14}, {"T24", T24, 79}, {"T25", T25, 37},
    {"T26", T26, 76}, {"T27", T27, 71}, {"T28", T28, 25}, {"T29", T29, 77}, {"T30", T30, 65},
    {"T31", T31, 60}, {"T32", T32, 42},
};

constexpr char kFullBlock = '\xDB', kLowerHalf = '\xDC', kLeftHalf = '\xDD', kRightHalf = '\xDE',
               kUpperHalf = '\xDF', kHorizontalLine = '\xC4', kMiddleDot = '\xFA';

// The glyphs are kept as char so that they compare equal to text bytes whether or not char is
// signed on the platform.
bool IsLogoGlyph(char byte) {
  return byte == kFullBlock || byte == kLowerHalf || byte == kLeftHalf || byte == kRightHalf ||
         byte == kUpperHalf;
}

TEST(Texts, HaveTheirLengthsAndOnlyPrintableBytesAndGlyphs) {
  for (const Text& text : kTexts) {
    SCOPED_TRACE(text.label);
    EXPECT_EQ(text.bytes.size(), text.length);
    for (const char byte : text.bytes) {
      // Where char is signed, bytes from 0x80 up are negative; the cast gives the range check and
      // the failure message the real byte value.
      const auto value = static_cast<unsigned char>(byte);
      EXPECT_TRUE((value >= 0x20 && value <= 0x7E) || IsLogoGlyph(byte) ||
                  byte == kHorizontalLine || byte == kMiddleDot)
          << "byte 0x" << std::hex << int{value};
    }
  }
}

// Glyphs are single code page 437 bytes, one cell each.
TEST(Texts, HoldGlyphsAsSingleBytes) {
  // The 25 spaces and 5 glyphs make the 30 bytes listed for T03. Stored as UTF-8 the lower half
  // block would take three bytes, giving 40.
  EXPECT_EQ(ScreenText(T03), std::string(25, ' ') + std::string(5, kLowerHalf));
  EXPECT_EQ(ScreenText(T18), std::string(38, ' ') + std::string(4, kLowerHalf));
  // A hex escape takes in all hex digits that follow it, so a letter from A to F or a digit right
  // after one of these glyphs would need a split literal.
  const std::string ornament = std::string(43, ' ') + "\xC4\xC4-\xC4\xC4-\xFA- \xFA -\xFA  \xFA-    \xFA";
  EXPECT_EQ(ScreenText(T30), ornament);
  EXPECT_EQ(ScreenText(T31), std::string(46, ' ') + "<.3O.12.1994.>");
}

TEST(Texts, LogoStaysInItsColumnsAndGlyphs) {
  // This test reads the label and bytes only, so the lengths are left at 0; the real ones are in
  // kTexts.
  const Text logo[] = {{"T04", T04, 0}, {"T05", T05, 0}, {"T06", T06, 0}, {"T07", T07, 0},
                       {"T08", T08, 0}, {"T09", T09, 0}, {"T10", T10, 0}, {"T11", T11, 0},
                       {"T12", T12, 0}, {"T13", T13, 0}, {"T14", T14, 0}, {"T15", T15, 0}};
  int drawn_rows = 0;
  for (const Text& row : logo) {
    SCOPED_TRACE(row.label);
    std::string drawing(row.bytes);
    if (std::string_view(row.label) == "T14") {
      // The tag occupies indexes 63 to 68, so 69 bytes are needed before it can be cut out and
      // compared.
      ASSERT_GE(drawing.size(), 69u);
      EXPECT_EQ(drawing.substr(63, 6), "[T8u8]") << "the tag sits in columns 64 to 69";
      // Six spaces for six characters keep the later columns in place, and the glyph check below
      // then sees the picture alone.
      drawing.replace(63, 6, 6, ' ');
    }
    bool drawn = false;
    for (std::size_t column = 0; column < drawing.size(); ++column) {
      if (drawing[column] == ' ') continue;
      drawn = true;
      EXPECT_TRUE(IsLogoGlyph(drawing[column])) << "column " << column + 1;
      EXPECT_GE(column + 1, 3u) << "drawn left of column 3";
      EXPECT_LE(column + 1, 74u) << "drawn right of column 74";
    }
    drawn_rows += drawn;
  }
  // Blank cells are skipped above, so rows of nothing but spaces would pass every check there. At
  // least 10 of the 12 rows must hold a glyph.
  EXPECT_GE(drawn_rows, 10) << "the picture is drawn on its rows";
}

// The base line runs under every letter from column 3 to 74, almost unbroken.
TEST(Texts, LogoBaseLineSpansTheLogo) {
  const ScreenText base = T13;
  // The indexes below go up to 73, so a shorter text must stop the test before it is read past its
  // end.
  ASSERT_EQ(base.size(), 79u);
  EXPECT_NE(base[2], ' ');
  EXPECT_NE(base[73], ' ');
  int gaps = 0;
  // Indexes 2 to 73 are 72 columns; with at most 8 gaps, at least 64 of them are drawn.
  for (std::size_t column = 2; column < 74; ++column) gaps += base[column] == ' ';
  EXPECT_LE(gaps, 8) << "columns 3 to 74 of the base line have " << gaps << " gaps";
}

}  // namespace
