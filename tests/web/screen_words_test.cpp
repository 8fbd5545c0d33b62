// The words of a line of the screen, as a screen reader is given them.
#include "console/web/screen_words.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"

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
    {"a title line, without the spaces around it", kTitle, "[.T A I R O . 8 U 8  /  V O R]"},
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
