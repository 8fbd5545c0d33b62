// The text-screen model: the attribute arithmetic, line writes, scrolling and
// resizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/text_screen.h"
#include "tests/owned_screen.h"

namespace {

using console::Attribute;
using console::Cell;
using console::Position;
using console::Size;
using console::TextScreen;
using fake::OwnedScreen;

// Room for every size the tests resize to.
constexpr Size kRoomy{512, 256};

// Blank cells come out as spaces, so the text is as long as the screen is wide and expected
// strings must be padded to the full width.
std::string RowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.width(); ++column) {
    text += static_cast<char>(screen.at(row, column).character);
  }
  return text;
}

TEST(TextScreen, ColourOperationsKeepTheirBits) {
  struct Case {
    Attribute before;
    bool foreground;
    std::uint8_t colour;
    Attribute after;
  };
  // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink. Setting the foreground keeps
  // only the background: 0x9F with 9 gives 0x10 | 0x09 = 0x19. Setting the background replaces
  // bits 4-6 alone: 0x8E with 1 gives 0x8E | 0x10 = 0x9E.
  for (const Case& c : {
           Case{0x07, true, 14, 0x0E},   // background kept
           Case{0x9F, true, 9, 0x19},    // blink cleared, background kept
           Case{0x0E, false, 5, 0x5E},   // foreground kept
           Case{0x8E, false, 1, 0x9E},   // blink kept
           Case{0x5E, false, 0, 0x0E},
       }) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << int{c.before} << (c.foreground ? " fg " : " bg ")
                                    << int{c.colour});
    OwnedScreen screen({10, 3}, c.before, kRoomy);
    if (c.foreground) {
      screen.SetForeground(c.colour);
    } else {
      screen.SetBackground(c.colour);
    }
    EXPECT_EQ(screen.attribute(), c.after);
  }
}

TEST(TextScreen, WriteLineCutsAtTheEdgeAndScrollsAtTheLastRow) {
  OwnedScreen screen({5, 2}, 0x07, kRoomy);
  // The current attribute becomes 0x0E while the cells already on screen stay 0x07, so the checks
  // below can tell written cells from untouched ones.
  screen.SetForeground(14);
  auto line = screen.WriteLine("abcdefg");
  // The length counts the characters that fitted, five of seven; the rest is dropped and does not
  // wrap to the next row.
  EXPECT_EQ(line.length, 5);
  EXPECT_FALSE(line.scrolled);
  EXPECT_EQ(RowText(screen, 0), "abcde");
  EXPECT_EQ(screen.cursor(), (Position{1, 0}));

  screen.WriteLine("xy");  // on the last row: its line end moves the screen up
  EXPECT_EQ(RowText(screen, 0), "xy   ");
  EXPECT_EQ(screen.at(0, 1), (Cell{'y', 0x0E}));
  EXPECT_EQ(screen.at(0, 3), (Cell{' ', 0x07})) << "cells right of the text keep theirs";
  EXPECT_EQ(screen.at(1, 0), (Cell{' ', 0x0E})) << "the new row takes the current attribute";
  EXPECT_EQ(screen.cursor(), (Position{1, 0}));

  // The current attribute is now 0x1E. An empty line on the last row still scrolls: the blank 0x0E
  // row moves up unchanged and the row that enters below it is 0x1E.
  screen.SetBackground(1);
  line = screen.WriteLine("");
  EXPECT_TRUE(line.scrolled);
  EXPECT_EQ(line.length, 0);
  EXPECT_EQ(screen.at(0, 0), (Cell{' ', 0x0E}));
  EXPECT_EQ(screen.at(1, 4), (Cell{' ', 0x1E}));
}

TEST(TextScreen, ClearFillsWithTheCurrentAttributeAndHomesTheCursor) {
  OwnedScreen screen({4, 3}, 0x07, kRoomy);
  screen.WriteLine("abcd");
  screen.SetBackground(4);
  screen.Clear();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) EXPECT_EQ(screen.at(row, column), (Cell{' ', 0x47}));
  }
  EXPECT_EQ(screen.cursor(), (Position{0, 0}));
}

TEST(TextScreen, ResizeKeepsTheCursorRowAndFillsWithTheCurrentAttribute) {
  OwnedScreen screen({6, 4}, 0x07, kRoomy);
  // Three lines on four rows leave the cursor on the last row without scrolling, so the resize
  // below has to drop rows to keep it visible.
  for (const char* text : {"one", "two", "three"}) screen.WriteLine(text);
  ASSERT_EQ(screen.cursor(), (Position{3, 0}));
  screen.SetBackground(2);

  // Shorter: rows leave at the top, so the cursor's row stays on screen.
  screen.Resize({4, 2});
  // The cursor is on row 3, so 3 + 1 - 2 = 2 rows leave at the top, "one" and "two". The cursor
  // moves up by the same two rows, from 3 to 1.
  EXPECT_EQ(screen.width(), 4);
  EXPECT_EQ(screen.height(), 2);
  EXPECT_EQ(RowText(screen, 0), "thre");
  EXPECT_EQ(RowText(screen, 1), "    ");
  EXPECT_EQ(screen.cursor(), (Position{1, 0}));

  // Taller and wider: new cells in the current attribute.
  screen.Resize({8, 5});
  // The "e" cut off by the narrower size does not come back: widening adds blanks and restores
  // nothing.
  EXPECT_EQ(RowText(screen, 0), "thre    ");
  EXPECT_EQ(screen.at(0, 6), (Cell{' ', 0x27}));
  EXPECT_EQ(screen.at(4, 0), (Cell{' ', 0x27}));
  EXPECT_EQ(screen.cursor(), (Position{1, 0}));
}

// Every cell that stays on screen after a resize, in the cells' own storage
// rearranged in place, against the same cells looked up in a copy made before.
TEST(TextScreen, ResizeInPlaceKeepsEveryCellThatStays) {
  struct Case {
    Size from;
    int cursor_row;
    Size to;
  };
  // The sizes cover wider with fewer rows, narrower with more rows, both smaller, both larger and
  // unchanged, since moving cells within one buffer can overwrite cells not yet moved in a
  // different way for each.
  for (const Case& c : {Case{{10, 8}, 7, {11, 3}}, Case{{10, 8}, 7, {30, 2}},
                        Case{{10, 8}, 2, {4, 20}}, Case{{10, 8}, 7, {3, 5}},
                        Case{{7, 9}, 4, {7, 9}}, Case{{5, 5}, 4, {40, 40}}}) {
    SCOPED_TRACE(testing::Message() << c.from.width << "x" << c.from.height << " to " << c.to.width
                                    << "x" << c.to.height << ", cursor on row " << c.cursor_row + 1);
    OwnedScreen screen(c.from, 0x07, kRoomy);
    // Rows above the cursor full of characters that differ from their neighbours.
    for (int row = 0; row < c.cursor_row; ++row) {
      std::string text;
      for (int column = 0; column < c.from.width; ++column) {
        // Characters run from "!" to "z", so none is a space. No case fills more than 70 cells,
        // fewer than the 90 characters, so no character repeats and a misplaced cell shows up.
        text += static_cast<char>('!' + (row * c.from.width + column) % 90);
      }
      screen.WriteLine(text);
    }
    const OwnedScreen before(screen);
    // Rows leave at the top only when the cursor would fall below the new last row. From 10x8 with
    // the cursor on row 7 to height 3 that is 7 + 1 - 3 = 5 rows; to height 20 with the cursor on
    // row 2 it is none.
    const int dropped = std::max(0, before.cursor().row + 1 - c.to.height);
    // Set after the copy is made, so that new cells (0x37) differ from the blanks that were there
    // before (0x07).
    screen.SetBackground(3);

    screen.Resize(c.to);

    // The loops index the screen by the requested size, so a wrong size has to end the test here.
    ASSERT_EQ(screen.size(), c.to);
    for (int row = 0; row < c.to.height; ++row) {
      for (int column = 0; column < c.to.width; ++column) {
        const int old_row = row + dropped;
        const Cell want = old_row < before.height() && column < before.width()
                              ? before.at(old_row, column)
                              : Cell{' ', 0x37};
        ASSERT_EQ(screen.at(row, column), want) << "row " << row + 1 << " column " << column + 1;
      }
    }
    EXPECT_EQ(screen.cursor().row, before.cursor().row - dropped);
  }
}

// Width and height are limited separately: 120x30 on a screen with room for 100x40 becomes 100x30,
// not 100x40.
TEST(TextScreen, SizesPastTheLargestAreCut) {
  OwnedScreen screen({80, 25}, 0x07, {100, 40});
  screen.Resize({65535, 65535});
  EXPECT_EQ(screen.size(), (Size{100, 40}));
  screen.Resize({120, 30});
  EXPECT_EQ(screen.size(), (Size{100, 30}));
}

TEST(TextScreen, ExtremeSizesStayUsable) {
  for (const auto& [width, height] : {std::pair{1, 1}, std::pair{0, 0}, std::pair{500, 200}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    OwnedScreen screen({80, 25}, 0x07, kRoomy);
    screen.Resize({width, height});
    EXPECT_GE(screen.width(), 1);
    EXPECT_GE(screen.height(), 1);
    // Thirty lines scroll a one-row screen over and over, while on 200 rows the cursor just moves
    // down; in both cases it must end inside the screen at column 0.
    for (int i = 0; i < 30; ++i) screen.WriteLine("a line longer than the narrowest screen");
    EXPECT_LT(screen.cursor().row, screen.height());
    EXPECT_EQ(screen.cursor().column, 0);
  }
}

}  // namespace
