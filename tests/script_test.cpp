// The show run against the fake device: the model as the screen, a fake
// clock, scripted keys, and a scripted break or write failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "release_screen/texts.h"
#include "tests/fake_device.h"

namespace {

using console::Attribute;
using console::KeyCodes;
using console::LineWritten;
using console::Position;
using console::ScreenText;
using console::TextScreen;
using console::Milliseconds;
using fake::FakeDevice;
using fake::OwnedScreen;
using fake::ProgramEnded;
using fake::Shown;
using namespace release_screen::texts;

// Runs the show to its end on an 80x25 model that starts in `attribute`.
ProgramEnded RunShow(FakeDevice& device, Attribute attribute = 0x07) {
  OwnedScreen screen({80, 25}, attribute);
  return fake::PlayShow(device, screen);
}

KeyCodes Key(char c) { return {static_cast<std::uint8_t>(c), 0}; }
constexpr KeyCodes kUp{0, 0x48};

// One row of an expected picture: a text from column 1 in one attribute, the
// rest of the row spaces in another.
struct Row {
  ScreenText text;
  Attribute text_attribute;
  Attribute rest_attribute;
};
Row Blank(Attribute attribute) { return {T17, attribute, attribute}; }

void ExpectPicture(const TextScreen& screen, const std::vector<Row>& rows, Position cursor) {
  ASSERT_EQ(screen.width(), 80);
  ASSERT_EQ(screen.height(), 25);
  ASSERT_EQ(rows.size(), 25u);
  int mismatches = 0;
  for (int r = 0; r < 25; ++r) {
    const Row& row = rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < 80 && mismatches < 10; ++c) {
      const bool in_text = static_cast<std::size_t>(c) < row.text.size();
      const console::Cell want{
          in_text ? static_cast<std::uint8_t>(row.text[static_cast<std::size_t>(c)])
                  : std::uint8_t{' '},
          in_text ? row.text_attribute : row.rest_attribute};
      const console::Cell& got = screen.at(r, c);
      if (got != want) {
        ++mismatches;
        ADD_FAILURE() << "row " << r + 1 << " column " << c + 1 << ": character 0x" << std::hex
                      << int{got.character} << " attribute 0x" << int{got.attribute}
                      << ", expected character 0x" << int{want.character} << " attribute 0x"
                      << int{want.attribute};
      }
    }
  }
  EXPECT_EQ(screen.cursor(), cursor) << "cursor at row " << screen.cursor().row + 1 << " column "
                                     << screen.cursor().column + 1;
}

// The title screen as the first key pause shows it, on a screen first
// cleared in `start`.
std::vector<Row> FirstPausePicture(Attribute start) {
  std::vector<Row> rows = {
      {T01, 0x0E, start}, {T02, 0x0E, start}, {T02, 0x0E, start}, {T03, 0x09, start},
      {T04, 0x59, start}, {T05, 0x19, start}, {T06, 0x19, start}, {T07, 0x19, start},
      {T08, 0x19, start}, {T09, 0x19, start}, {T10, 0x19, start}, {T11, 0x19, start},
      {T12, 0x19, start}, {T13, 0x19, start}, {T14, 0x19, start}, {T15, 0x19, start},
      {T16, 0x59, start}};
  rows.resize(25, Blank(start));
  return rows;
}

// The message scene as the second key pause shows it: moved up 18 rows. The
// first four message lines landed on rows of the first clear; the rest on rows
// that scrolled in yellow on black; the last row scrolled in black on black.
std::vector<Row> SecondPausePicture(Attribute start) {
  std::vector<Row> rows = {Blank(start), Blank(start), Blank(start),
                           {T18, 0x0E, start}, {T19, 0x0E, start}, {T20, 0x0E, start},
                           {T21, 0x0E, start}};
  for (ScreenText text : {ScreenText(T22), ScreenText(T23), ScreenText(T24), ScreenText(T17),
                          ScreenText(T17), ScreenText(T25), ScreenText(T26), ScreenText(T27),
                          ScreenText(T28), ScreenText(T17), ScreenText(T17), ScreenText(T29),
                          ScreenText(T30), ScreenText(T31), ScreenText(T17), ScreenText(T17),
                          ScreenText(T17)}) {
    rows.push_back({text, 0x0E, 0x0E});
  }
  rows.push_back(Blank(0x00));
  return rows;
}

std::vector<Row> CreditPicture() {
  std::vector<Row> rows = {{T32, 0x07, 0x07}};
  rows.resize(25, Blank(0x07));
  return rows;
}

TEST(Show, DrawsEachPictureAndEndsWithZero) {
  for (const Attribute start : {Attribute{0x07}, Attribute{0x1F}, Attribute{0x4E}}) {
    SCOPED_TRACE(testing::Message() << "attribute at start 0x" << std::hex << int{start});
    FakeDevice device;
    device.keys = {{Key(' '), Milliseconds(5000)}, {Key('\r'), Milliseconds(20000)}};
    const ProgramEnded ended = RunShow(device, start);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.report, "");

    const auto waits = device.All(Shown::kKeyWait);
    ASSERT_EQ(waits.size(), 2u);
    ExpectPicture(waits[0]->screen, FirstPausePicture(start), {21, 0});
    ExpectPicture(waits[1]->screen, SecondPausePicture(start), {24, 0});

    // After the wipe, just before the credit's clear, every cell is black on black.
    const auto clears = device.All(Shown::kClear);
    ASSERT_EQ(clears.size(), 2u);
    const auto lines = device.All(Shown::kLine);
    ASSERT_GE(lines.size(), 2u);
    std::vector<Row> wiped(25, Blank(0x00));
    ExpectPicture(lines[lines.size() - 2]->screen, wiped, {24, 0});

    ExpectPicture(lines.back()->screen, CreditPicture(), {1, 0});
    EXPECT_EQ(device.shown.back().kind, Shown::kLine) << "nothing is drawn after the credit";
  }
}

TEST(Show, ClearsFirstInTheAttributeFoundAtStart) {
  FakeDevice device;
  device.keys = {{Key(' '), Milliseconds(0)}, {Key(' '), Milliseconds(0)}};
  RunShow(device, 0x4E);
  ASSERT_FALSE(device.shown.empty());
  const Shown& first = device.shown.front();
  ASSERT_EQ(first.kind, Shown::kClear);
  ExpectPicture(first.screen, std::vector<Row>(25, Blank(0x4E)), {0, 0});
}

// Nineteen lines 70 ms apart from the key, twenty-five 50 ms apart from the
// second key, on their beat even though every write takes time.
TEST(Show, PacesTheMessageSceneAndTheWipeAgainstDeadlines) {
  FakeDevice device;
  device.write_time = Milliseconds(3);
  device.keys = {{Key('a'), Milliseconds(1000)}, {Key('b'), Milliseconds(9000)}};
  ASSERT_EQ(RunShow(device).status, 0);

  std::vector<console::Microseconds> pauses;
  for (const Shown* pause : device.All(Shown::kPause)) pauses.push_back(pause->pause);
  std::vector<console::Microseconds> expected(19, Milliseconds(70));
  expected.resize(19 + 25, Milliseconds(50));
  ASSERT_EQ(pauses.size(), expected.size());

  // Lines shown after each key: the message scene starts after the 21 lines of
  // the title screen and the first key pause.
  const auto lines = device.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 21u + 19u + 2u + 25u + 1u);
  for (int n = 0; n < 19; ++n) {
    SCOPED_TRACE(testing::Message() << "message line " << n + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(21 + n)]->at, Milliseconds(1000 + 70 * n));
  }
  for (int n = 0; n < 25; ++n) {
    SCOPED_TRACE(testing::Message() << "wipe line " << n + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(21 + 19 + 2 + n)]->at, Milliseconds(9000 + 50 * n));
  }
}

TEST(Show, TakesAKeyOfTwoCodesAsOnePress) {
  FakeDevice device;
  device.keys = {{kUp, Milliseconds(1000)}, {Key('x'), Milliseconds(60000)}};
  ASSERT_EQ(RunShow(device).status, 0);
  const auto waits = device.All(Shown::kKeyWait);
  ASSERT_EQ(waits.size(), 2u) << "the scan code is read without a wait of its own";
  // The second key pause waited for the new key: the wipe began when it came.
  const auto lines = device.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines[42]->at, Milliseconds(60000));
  EXPECT_TRUE(device.keys.empty());
}

TEST(Show, KeysTypedDuringTheSceneAreTakenInOrder) {
  FakeDevice device;
  // 'b' and 'c' come during the message scene, 'd' during the wipe.
  device.keys = {{Key('a'), Milliseconds(1000)},
                   {Key('b'), Milliseconds(1100)},
                   {Key('c'), Milliseconds(1200)},
                   {Key('d'), Milliseconds(3000)}};
  ASSERT_EQ(RunShow(device).status, 0);
  const auto lines = device.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 68u);
  // The second key pause took 'b' at once: the wipe follows the scene's last
  // pause without a wait.
  EXPECT_EQ(lines[42]->at, Milliseconds(1000 + 19 * 70));
  ASSERT_EQ(device.keys.size(), 2u) << "'c' and 'd' are never read";
  EXPECT_EQ(device.keys.front().codes, Key('c'));
}

TEST(Show, BreakAtAKeyPauseEndsWith255AndAnInvisibleEcho) {
  for (int key_wait : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "break at key pause " << key_wait);
    FakeDevice device;
    device.keys = {{Key('a'), Milliseconds(1000)}, {Key('b'), Milliseconds(2000)}};
    device.break_at_key_wait = key_wait;
    const ProgramEnded ended = RunShow(device);
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(device.discards, 1);
    EXPECT_TRUE(device.keys.empty());

    // The picture of the pause with "^C" black on black at the cursor.
    std::vector<Row> picture = key_wait == 1 ? FirstPausePicture(0x07) : SecondPausePicture(0x07);
    Position cursor{22, 0};
    if (key_wait == 1) {
      picture[21] = {"^C", 0x00, 0x07};
    } else {
      picture.erase(picture.begin());
      picture.back() = {"^C", 0x00, 0x00};
      picture.push_back(Blank(0x00));
      cursor = {24, 0};
    }
    ExpectPicture(device.shown.back().screen, picture, cursor);
  }
}

TEST(Show, BreakDuringTheSceneLeavesAYellowEcho) {
  struct Case {
    const char* name;
    std::optional<int> after_line;
    std::optional<int> in_pause;
  };
  // Line 21 + 5 is the scene's fifth line (T22); pause 5 follows it, and the
  // break taken there is acted on after the sixth line (T23).
  for (const Case& c : {Case{"during a line", 21 + 5, std::nullopt},
                        Case{"during a pause", std::nullopt, 5}}) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    device.keys = {{Key('a'), Milliseconds(1000)}};
    device.break_after_line = c.after_line;
    device.break_in_pause = c.in_pause;
    const ProgramEnded ended = RunShow(device);
    EXPECT_EQ(ended.status, 255);
    const TextScreen& screen = device.shown.back().screen;
    const int echo_row = screen.cursor().row - 1;
    ASSERT_GE(echo_row, 1);
    EXPECT_EQ(screen.at(echo_row, 0), (console::Cell{'^', 0x0E}));
    EXPECT_EQ(screen.at(echo_row, 1), (console::Cell{'C', 0x0E}));
    const ScreenText above = c.in_pause ? ScreenText(T23) : ScreenText(T22);
    EXPECT_EQ(screen.at(echo_row - 1, 0).character, static_cast<std::uint8_t>(above[0]));
    EXPECT_EQ(device.All(Shown::kPause).size(), c.in_pause ? 5u : 4u);
  }
}

// A display gone during a key wait fails the repaint asked for: the wait ends
// without a key, and the next line write reports the failure at its place.
TEST(Show, DisplayLostAtAKeyPauseEndsTheWaitAndTheNextLineReportsIt) {
  struct Case {
    int key_wait;
    const char* report;
  };
  for (const Case& c : {
           Case{1, "Runtime error 101 at message scene line 1.\n"},
           Case{2, "Runtime error 101 at wipe line 1.\n"},
       }) {
    SCOPED_TRACE(c.report);
    FakeDevice device;
    device.keys = {{Key('a'), Milliseconds(1000)}};
    device.display_lost_at_key_wait = c.key_wait;
    device.failure_status = 101;
    const ProgramEnded ended = RunShow(device);
    EXPECT_EQ(ended.status, 101);
    EXPECT_EQ(ended.report, c.report);
    EXPECT_EQ(device.All(Shown::kAll).size(), 1u) << "one repaint, which fails";
  }
}

TEST(Show, FailedWriteEndsWithItsStatusAndPlace) {
  struct Case {
    std::optional<int> line;
    std::optional<int> clear;
    std::uint8_t status;
    const char* report;
  };
  for (const Case& c : {
           Case{1, std::nullopt, 160, "Runtime error 160 at title screen line 1.\n"},
           Case{17, std::nullopt, 101, "Runtime error 101 at title screen line 17.\n"},
           Case{21, std::nullopt, 160, "Runtime error 160 at first key pause line 2.\n"},
           Case{21 + 12, std::nullopt, 7, "Runtime error 007 at message scene line 12.\n"},
           Case{21 + 19 + 1, std::nullopt, 160, "Runtime error 160 at second key pause line 1.\n"},
           Case{21 + 19 + 2 + 25, std::nullopt, 160, "Runtime error 160 at wipe line 25.\n"},
           Case{68, std::nullopt, 160, "Runtime error 160 at credit line 1.\n"},
           // A failed clear is found by the test after the next line.
           Case{std::nullopt, 1, 160, "Runtime error 160 at title screen line 1.\n"},
       }) {
    SCOPED_TRACE(c.report);
    FakeDevice device;
    device.keys = {{Key('a'), Milliseconds(1000)}, {Key('b'), Milliseconds(5000)}};
    device.fail_line = c.line;
    device.fail_clear = c.clear;
    device.failure_status = c.status;
    const ProgramEnded ended = RunShow(device);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.report, c.report);
    EXPECT_EQ(device.shown.back().kind, Shown::kLine) << "the program ends at the failed line";
  }
}

}  // namespace
