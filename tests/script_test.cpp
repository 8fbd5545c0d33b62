// The show run against a recording terminal: the model as the screen, a fake
// clock, scripted keys, and a scripted break or write failure.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "release_screen/script.h"
#include "release_screen/texts.h"

namespace {

using console::Attribute;
using console::KeyCodes;
using console::LineWritten;
using console::Position;
using console::ScreenText;
using console::TextScreen;
using Clock = console::Terminal::Clock;
using std::chrono::milliseconds;
using namespace release_screen::texts;

// What Exit throws, so that the test regains control where the program would end.
struct ProgramEnded {
  int status;
  std::string report;
};

struct ScriptedKey {
  KeyCodes codes;
  milliseconds arrival;  // since the show started
};

// One thing the display was asked to show, and the screen as it was then.
struct Shown {
  enum Kind { kClear, kLine, kKeyWait, kPause } kind;
  milliseconds at;  // since the show started
  TextScreen screen;
  milliseconds pause{0};
};

class RecordingTerminal final : public console::Terminal {
 public:
  std::deque<ScriptedKey> keys;
  std::optional<int> break_at_key_wait;    // 1 for the first key wait
  std::optional<int> break_after_line;     // 1 for the first line shown
  std::optional<int> break_in_pause;       // 1 for the first pause
  std::optional<int> fail_line;            // 1 for the first line shown
  std::optional<int> fail_clear;           // 1 for the first clear
  milliseconds write_time{0};              // how long each write takes
  std::uint8_t failure_status = 160;

  std::vector<Shown> shown;
  int discards = 0;

  std::uint8_t ShowClear(const TextScreen& screen) override {
    Record(Shown::kClear, screen);
    now_ += write_time;
    return ++clears_ == fail_clear ? failure_status : 0;
  }
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten&) override {
    Record(Shown::kLine, screen);
    now_ += write_time;
    ++lines_;
    if (lines_ == break_after_line) break_requested_ = true;
    return lines_ == fail_line ? failure_status : 0;
  }
  Clock::time_point Now() override { return now_; }
  void SleepUntil(Clock::time_point deadline) override {
    ++pauses_;
    if (pauses_ == break_in_pause) break_requested_ = true;
    shown.push_back({Shown::kPause, Since(now_), *last_screen_, Since(deadline) - Since(now_)});
    if (deadline > now_) now_ = deadline;
  }
  std::optional<KeyCodes> WaitForKey() override {
    ++key_waits_;
    if (last_screen_) Record(Shown::kKeyWait, *last_screen_);
    if (key_waits_ == break_at_key_wait) break_requested_ = true;
    if (break_requested_) return std::nullopt;
    if (keys.empty()) throw ProgramEnded{-1, "waited for a key that never comes"};
    const ScriptedKey key = keys.front();
    keys.pop_front();
    if (start_ + key.arrival > now_) now_ = start_ + key.arrival;
    return key.codes;
  }
  bool BreakRequested() override { return break_requested_; }
  void DiscardKeys() override {
    keys.clear();
    ++discards;
  }
  void Exit(std::uint8_t status, std::string_view report) override {
    throw ProgramEnded{status, std::string(report)};
  }

  // The recorded events of one kind, in order.
  std::vector<const Shown*> All(Shown::Kind kind) const {
    std::vector<const Shown*> found;
    for (const Shown& s : shown) {
      if (s.kind == kind) found.push_back(&s);
    }
    return found;
  }

 private:
  milliseconds Since(Clock::time_point t) const {
    return std::chrono::duration_cast<milliseconds>(t - start_);
  }
  void Record(Shown::Kind kind, const TextScreen& screen) {
    shown.push_back({kind, Since(now_), screen});
    last_screen_ = &screen;
  }

  Clock::time_point start_{};
  Clock::time_point now_{};
  const TextScreen* last_screen_ = nullptr;
  bool break_requested_ = false;
  int clears_ = 0, lines_ = 0, pauses_ = 0, key_waits_ = 0;
};

// Runs the show to its end on an 80x25 model that starts in `attribute`.
ProgramEnded RunShow(RecordingTerminal& terminal, Attribute attribute = 0x07) {
  TextScreen screen(80, 25, attribute);
  console::TextConsole text_console(terminal, screen);
  try {
    release_screen::RunShow(text_console);
  } catch (const ProgramEnded& ended) {
    return ended;
  }
  return {-2, "the show returned"};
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
    RecordingTerminal terminal;
    terminal.keys = {{Key(' '), milliseconds{5000}}, {Key('\r'), milliseconds{20000}}};
    const ProgramEnded ended = RunShow(terminal, start);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.report, "");

    const auto waits = terminal.All(Shown::kKeyWait);
    ASSERT_EQ(waits.size(), 2u);
    ExpectPicture(waits[0]->screen, FirstPausePicture(start), {21, 0});
    ExpectPicture(waits[1]->screen, SecondPausePicture(start), {24, 0});

    // After the wipe, just before the credit's clear, every cell is black on black.
    const auto clears = terminal.All(Shown::kClear);
    ASSERT_EQ(clears.size(), 2u);
    const auto lines = terminal.All(Shown::kLine);
    ASSERT_GE(lines.size(), 2u);
    std::vector<Row> wiped(25, Blank(0x00));
    ExpectPicture(lines[lines.size() - 2]->screen, wiped, {24, 0});

    ExpectPicture(lines.back()->screen, CreditPicture(), {1, 0});
    EXPECT_EQ(terminal.shown.back().kind, Shown::kLine) << "nothing is drawn after the credit";
  }
}

TEST(Show, ClearsFirstInTheAttributeFoundAtStart) {
  RecordingTerminal terminal;
  terminal.keys = {{Key(' '), milliseconds{0}}, {Key(' '), milliseconds{0}}};
  RunShow(terminal, 0x4E);
  ASSERT_FALSE(terminal.shown.empty());
  const Shown& first = terminal.shown.front();
  ASSERT_EQ(first.kind, Shown::kClear);
  ExpectPicture(first.screen, std::vector<Row>(25, Blank(0x4E)), {0, 0});
}

// Nineteen lines 70 ms apart from the key, twenty-five 50 ms apart from the
// second key, on their beat even though every write takes time.
TEST(Show, PacesTheMessageSceneAndTheWipeAgainstDeadlines) {
  RecordingTerminal terminal;
  terminal.write_time = milliseconds{3};
  terminal.keys = {{Key('a'), milliseconds{1000}}, {Key('b'), milliseconds{9000}}};
  ASSERT_EQ(RunShow(terminal).status, 0);

  std::vector<milliseconds> pauses;
  for (const Shown* pause : terminal.All(Shown::kPause)) pauses.push_back(pause->pause);
  std::vector<milliseconds> expected(19, milliseconds{70});
  expected.resize(19 + 25, milliseconds{50});
  ASSERT_EQ(pauses.size(), expected.size());

  // Lines shown after each key: the message scene starts after the 21 lines of
  // the title screen and the first key pause.
  const auto lines = terminal.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 21u + 19u + 2u + 25u + 1u);
  for (int n = 0; n < 19; ++n) {
    SCOPED_TRACE(testing::Message() << "message line " << n + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(21 + n)]->at, milliseconds{1000 + 70 * n});
  }
  for (int n = 0; n < 25; ++n) {
    SCOPED_TRACE(testing::Message() << "wipe line " << n + 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(21 + 19 + 2 + n)]->at, milliseconds{9000 + 50 * n});
  }
}

TEST(Show, TakesAKeyOfTwoCodesAsOnePress) {
  RecordingTerminal terminal;
  terminal.keys = {{kUp, milliseconds{1000}}, {Key('x'), milliseconds{60000}}};
  ASSERT_EQ(RunShow(terminal).status, 0);
  const auto waits = terminal.All(Shown::kKeyWait);
  ASSERT_EQ(waits.size(), 2u) << "the scan code is read without a wait of its own";
  // The second key pause waited for the new key: the wipe began when it came.
  const auto lines = terminal.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines[42]->at, milliseconds{60000});
  EXPECT_TRUE(terminal.keys.empty());
}

TEST(Show, KeysTypedDuringTheSceneAreTakenInOrder) {
  RecordingTerminal terminal;
  // 'b' and 'c' come during the message scene, 'd' during the wipe.
  terminal.keys = {{Key('a'), milliseconds{1000}},
                   {Key('b'), milliseconds{1100}},
                   {Key('c'), milliseconds{1200}},
                   {Key('d'), milliseconds{3000}}};
  ASSERT_EQ(RunShow(terminal).status, 0);
  const auto lines = terminal.All(Shown::kLine);
  ASSERT_EQ(lines.size(), 68u);
  // The second key pause took 'b' at once: the wipe follows the scene's last
  // pause without a wait.
  EXPECT_EQ(lines[42]->at, milliseconds{1000 + 19 * 70});
  ASSERT_EQ(terminal.keys.size(), 2u) << "'c' and 'd' are never read";
  EXPECT_EQ(terminal.keys.front().codes, Key('c'));
}

TEST(Show, BreakAtAKeyPauseEndsWith255AndAnInvisibleEcho) {
  for (int key_wait : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "break at key pause " << key_wait);
    RecordingTerminal terminal;
    terminal.keys = {{Key('a'), milliseconds{1000}}, {Key('b'), milliseconds{2000}}};
    terminal.break_at_key_wait = key_wait;
    const ProgramEnded ended = RunShow(terminal);
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(terminal.discards, 1);
    EXPECT_TRUE(terminal.keys.empty());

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
    ExpectPicture(terminal.shown.back().screen, picture, cursor);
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
    RecordingTerminal terminal;
    terminal.keys = {{Key('a'), milliseconds{1000}}};
    terminal.break_after_line = c.after_line;
    terminal.break_in_pause = c.in_pause;
    const ProgramEnded ended = RunShow(terminal);
    EXPECT_EQ(ended.status, 255);
    const TextScreen& screen = terminal.shown.back().screen;
    const int echo_row = screen.cursor().row - 1;
    ASSERT_GE(echo_row, 1);
    EXPECT_EQ(screen.at(echo_row, 0), (console::Cell{'^', 0x0E}));
    EXPECT_EQ(screen.at(echo_row, 1), (console::Cell{'C', 0x0E}));
    const ScreenText above = c.in_pause ? ScreenText(T23) : ScreenText(T22);
    EXPECT_EQ(screen.at(echo_row - 1, 0).character, static_cast<std::uint8_t>(above[0]));
    EXPECT_EQ(terminal.All(Shown::kPause).size(), c.in_pause ? 5u : 4u);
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
    RecordingTerminal terminal;
    terminal.keys = {{Key('a'), milliseconds{1000}}, {Key('b'), milliseconds{5000}}};
    terminal.fail_line = c.line;
    terminal.fail_clear = c.clear;
    terminal.failure_status = c.status;
    const ProgramEnded ended = RunShow(terminal);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.report, c.report);
    EXPECT_EQ(terminal.shown.back().kind, Shown::kLine) << "the program ends at the failed line";
  }
}

}  // namespace
