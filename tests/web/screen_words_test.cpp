// The words of a line of the screen, as a screen reader is given them.
#include "console/web/screen_words.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "release_screen/texts.h"

namespace {

using console::Cell;
using console::Cp437String;
using console::ScreenWords;

struct Case {
  std::string_view name;
  std::string_view bytes;  // code page 437
  std::string_view words;  // UTF-8
};

// Texts written as the glyphs they show; the rows are made with them below.
constexpr Cp437String kTitle = "  [.T A I R O . 8 U 8  /  V O R]  ";
constexpr Cp437String kBlocks = "   ▄▄▄▀▀▀▀▀▀▄▄▄▄        ▄▄▄▄▄";
constexpr Cp437String kTagInTheLogo = "  ██▌ ▐██   [T8u8]  ██  ";
constexpr Cp437String kOrnament = "      ──-──-·- · -·  ·-    ·";
constexpr Cp437String kDate = "       <.3O.12.1994.>";
constexpr Cp437String kAccented = " café ";
constexpr Cp437String kDotted = "·-  A1  ·";

constexpr auto kCases = std::to_array<Case>({
    {"letters spaced one apart, without the spacing and the blanks around them", kTitle, "[.TAIRO.8U8 / VOR]"},
    {"the show's title line, as words", release_screen::texts::T01,
     "[.TAIRO.8U8 / VORILAN.PC/TEMISOR.GANTROS.]"},
    {"spaced digits, and a wider gap kept as one space", "1 9 9 4    A D", "1994 AD"},
    {"lone letters among words are no spacing", "c ya in my next release", "c ya in my next release"},
    {"spaced letters beside a word are no spacing", "A B CD", "A B CD"},
    {"signs spaced apart are no spacing", "x = 1", "x = 1"},
    {"digits among punctuation", kDate, "<.3O.12.1994.>"},
    {"an empty line", "", ""},
    {"spaces only", "                ", ""},
    {"block glyphs only", kBlocks, ""},
    {"letters among block glyphs: a picture", kTagInTheLogo, ""},
    {"line glyphs and dots: an ornament", kOrnament, ""},
    {"punctuation only", "   ...-...  ", ""},
    {"letters of code page 437 beyond ASCII", kAccented, "café"},
    {"the pictures of control bytes", "\x01 hi \x0D", "☺ hi ♪"},
    {"dots around words are read", kDotted, "·-  A1  ·"},
    {"null and no-break space are blank", std::string_view("\0ok\xFF", 4), "ok"},
});

std::vector<Cell> CellsOf(std::string_view bytes) {
  std::vector<Cell> cells;
  for (const char byte : bytes) cells.push_back({static_cast<std::uint8_t>(byte), 0x0E});
  return cells;
}

TEST(ScreenWords, ReadWordsNotPictures) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Cell> cells = CellsOf(c.bytes);
    EXPECT_EQ(std::string(ScreenWords(cells).text()), std::string(c.words));
  }
}

// A line wider than the PC's 80 cells is read to its 80th cell, each but the
// first a character of three bytes in UTF-8.
TEST(ScreenWords, HoldTheWidestLine) {
  std::vector<Cell> cells(100, Cell{0x01, 0x0E});  // a smiling face
  cells[0].character = 'A';
  std::string expected = "A";
  for (int i = 1; i < 80; ++i) expected += "☺";
  EXPECT_EQ(std::string(ScreenWords(cells).text()), expected);
}

}  // namespace
