// The Windows backend against wine's console: the set-up and what it gives
// back, the model drawn cell for cell, the keys, the waits and the break key.
#include "console/windows/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "console/windows/attribute_display.h"
#include "console/windows/console_session.h"
#include "console/windows/vt_display.h"
#include "tests/windows/fresh_console.h"
#include "tests/windows/screen_reading.h"

namespace {

using console::Attribute;
using console::KeyCodes;
using console::Microseconds;
using console::Milliseconds;
using console::Position;
using console::Size;
using windows_test::ConsoleShape;
using windows_test::FreshConsole;
using windows_test::KeyPress;
using windows_test::Type;

// Long enough never to pass in a run that works; a wait that fails ends by it.
constexpr Microseconds kLongWait = Milliseconds(20'000);

constexpr Size kLargest{100, 60};

// A model with its own cells.
struct Model {
  Model(Size size, Attribute attribute) : screen(cells, kLargest, size, attribute) {}
  std::array<console::Cell, kLargest.width * kLargest.height> cells{};
  console::TextScreen screen;

  windows_test::ConsolePicture Picture() const {
    windows_test::ConsolePicture picture{screen.size(), {}, screen.cursor()};
    for (int row = 0; row < screen.height(); ++row) {
      for (int column = 0; column < screen.width(); ++column)
        picture.cells.push_back(screen.at(row, column));
    }
    return picture;
  }
};

std::string ShownDifferences(HANDLE output, const Model& model) {
  const auto shown = windows_test::ReadWindow(output);
  if (!shown) return "the console cannot be read";
  return windows_test::Differences(*shown, model.Picture());
}

std::wstring CharactersAt(HANDLE output, COORD at, DWORD count) {
  std::wstring characters(count, L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(output, characters.data(), count, at, &read);
  characters.resize(read);
  return characters;
}

DWORD ModeOf(HANDLE handle) {
  DWORD mode = 0;
  GetConsoleMode(handle, &mode);
  return mode;
}

TEST(ConsoleSession, TakesOverTheConsoleAndGivesItBack) {
  FreshConsole fresh({}, 0x0A);
  ASSERT_EQ(fresh.error(), "");
  // The cell under the cursor has another attribute than the console's own,
  // with bit 7 (bright background) set.
  const COORD cursor{10, 5};
  DWORD done = 0;
  ASSERT_TRUE(SetConsoleCursorPosition(fresh.output(), cursor));
  ASSERT_TRUE(FillConsoleOutputAttribute(fresh.output(), 0x9E, 1, cursor, &done));
  ASSERT_TRUE(WriteConsoleOutputCharacterW(fresh.output(), L"WXYZ", 4, COORD{0, 0}, &done));
  ASSERT_TRUE(SetConsoleOutputCP(850));
  const DWORD input_mode = ModeOf(fresh.input());
  const DWORD output_mode = ModeOf(fresh.output());

  console::ConsoleSession session;
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  EXPECT_EQ(session.start().size, (Size{80, 25}));
  EXPECT_EQ(session.start().cursor, (Position{5, 10}));
  EXPECT_EQ(session.start().attribute, 0x1E);
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  EXPECT_EQ(ModeOf(fresh.input()),
            static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT));
  // Wine's console says it acts on VT sequences and shows them as text: the
  // probe finds out, and leaves no trace.
  EXPECT_FALSE(session.draws_with_vt());
  EXPECT_EQ(ModeOf(fresh.output()), output_mode);
  EXPECT_EQ(CharactersAt(fresh.output(), COORD{0, 0}, 5), L"WXYZ ");
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(fresh.output(), &info));
  EXPECT_EQ(info.dwCursorPosition.X, cursor.X);
  EXPECT_EQ(info.dwCursorPosition.Y, cursor.Y);

  SetConsoleTextAttribute(fresh.output(), 0x4F);
  session.Close();
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
  EXPECT_EQ(ModeOf(fresh.input()), input_mode);
  EXPECT_EQ(ModeOf(fresh.output()), output_mode);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(fresh.output(), &info));
  EXPECT_EQ(info.wAttributes, 0x0A);
}

TEST(ConsoleSession, TakesTheWindowWhereverItIsInTheBuffer) {
  FreshConsole fresh({{80, 25}, 60, 20}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  console::ConsoleSession session;
  std::string error;
  ASSERT_TRUE(session.Open(error)) << error;
  EXPECT_EQ(session.start().origin.X, 0);
  EXPECT_EQ(session.start().origin.Y, 20);
  EXPECT_EQ(session.start().size, (Size{80, 25}));
  EXPECT_EQ(session.start().cursor, (Position{0, 0}));
}

TEST(ConsoleSession, SaysWhyWithoutAConsole) {
  FreeConsole();
  console::ConsoleSession session;
  std::string error;
  EXPECT_FALSE(session.Open(error));
  EXPECT_NE(error.find("no console"), std::string::npos) << error;
}

// The model and a display, changed together as the text console changes
// them: every status of a Show is kept.
struct Rig {
  Rig(console::ConsoleDisplay& display, Attribute attribute)
      : display(display), model({80, 25}, attribute) {}
  void Clear() {
    model.screen.Clear();
    Keep(display.ShowClear(model.screen));
  }
  void Line(std::string_view text) {
    const console::LineWritten line = model.screen.WriteLine(text);
    Keep(display.ShowLine(model.screen, line));
  }
  void Keep(std::uint8_t status) {
    if (status != 0) failed_status = status;
  }
  console::ConsoleDisplay& display;
  Model model;
  std::uint8_t failed_status = 0;
};

// Lines written, cut, scrolled in other attributes, on a window that sits in
// the middle of its buffer: the window shows the model after every step, and
// the buffer outside it is left alone.
TEST(AttributeDisplay, ShowsTheModelCellForCell) {
  FreshConsole fresh({{80, 25}, 60, 20}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  DWORD done = 0;
  constexpr std::array<SHORT, 4> kRowsOutside{0, 19, 45, 59};
  for (const SHORT row : kRowsOutside) {
    FillConsoleOutputCharacterW(fresh.output(), L'o', 80, COORD{0, row}, &done);
    FillConsoleOutputAttribute(fresh.output(), 0x4F, 80, COORD{0, row}, &done);
  }
  console::AttributeDisplay display(fresh.output(), COORD{0, 20});
  Rig rig(display, 0x17);

  struct Step {
    std::string_view name;
    void (*change)(Rig&);
  };
  constexpr auto kSteps = std::to_array<Step>({
      {"clear in the start attribute", [](Rig& rig) { rig.Clear(); }},
      {"glyphs in yellow on blue",
       [](Rig& rig) {
         rig.model.screen.SetForeground(14);
         rig.Line("\xDB\xDC\xDD\xDE\xDF\xC4\xFA and text");
       }},
      {"an empty line", [](Rig& rig) { rig.Line(""); }},
      {"a line cut at the right edge",
       [](Rig& rig) {
         rig.model.screen.SetBackground(5);
         rig.Line(std::string(100, 'x'));
       }},
      {"rows down to the last, then scrolling in magenta",
       [](Rig& rig) {
         for (int line = 0; line < 30; ++line) rig.Line("line " + std::to_string(line));
       }},
      {"scrolling in black on black",
       [](Rig& rig) {
         rig.model.screen.SetForeground(0);
         rig.model.screen.SetBackground(0);
         for (int line = 0; line < 3; ++line) rig.Line("");
       }},
      {"clear in light grey",
       [](Rig& rig) {
         rig.model.screen.SetForeground(7);
         rig.Clear();
         rig.Line("the end");
       }},
  });
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.change(rig);
    EXPECT_EQ(rig.failed_status, 0);
    EXPECT_EQ(ShownDifferences(fresh.output(), rig.model), "");
  }
  for (const SHORT row : kRowsOutside) {
    EXPECT_EQ(CharactersAt(fresh.output(), COORD{0, row}, 80), std::wstring(80, L'o'))
        << "buffer row " << row;
  }
}

TEST(Displays, ReportAFailedWrite) {
  HANDLE not_a_console =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(not_a_console, INVALID_HANDLE_VALUE);
  console::AttributeDisplay attribute_display(not_a_console, COORD{0, 0});
  console::VtDisplay vt_display(not_a_console);
  for (console::ConsoleDisplay* display :
       {static_cast<console::ConsoleDisplay*>(&attribute_display),
        static_cast<console::ConsoleDisplay*>(&vt_display)}) {
    Rig rig(*display, 0x07);
    rig.Line("a line");
    EXPECT_EQ(rig.failed_status, console::kWriteFailed);
  }
  CloseHandle(not_a_console);
}

// Wine's console shows VT sequences as text, so what the VT display writes
// can be read back: the PC's colours in 24-bit form, the glyphs as their
// Unicode characters.
TEST(VtDisplay, WritesThePcPaletteInTwentyFourBitColour) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  console::VtDisplay display(fresh.output());
  Model model({4, 2}, 0x1E);
  const console::LineWritten line = model.screen.WriteLine("\xDB\xFA");
  ASSERT_EQ(display.ShowLine(model.screen, line), 0);
  const std::wstring written = CharactersAt(fresh.output(), COORD{0, 0}, 80);
  SCOPED_TRACE(std::string(written.begin(), written.end()));
  EXPECT_NE(written.find(L"38;2;255;255;85"), std::wstring::npos) << "yellow, #FFFF55";
  EXPECT_NE(written.find(L"48;2;0;0;170"), std::wstring::npos) << "blue, #0000AA";
  EXPECT_NE(written.find(L"\u2588\u00B7"), std::wstring::npos) << "full block and middle dot";
}

// The device over the session, drawn with the attribute display.
struct Device {
  static bool Open(console::ConsoleSession& session) {
    std::string error;
    const bool opened = session.Open(error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
  console::ConsoleSession session;
  // Before the display and the device, which take what it found.
  bool opened = Open(session);
  console::AttributeDisplay display{session.output(), session.start().origin};
  console::WindowsConsole device{session, display};

  std::vector<KeyCodes> TakeKeys() {
    std::vector<KeyCodes> keys;
    while (const auto key = device.TakeKey()) keys.push_back(*key);
    return keys;
  }
};

TEST(WindowsConsole, QueuesTheKeysOfKeyDownRecords) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  std::vector<INPUT_RECORD> records = KeyPress(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED);
  for (const auto& key : {KeyPress(VK_UP, 0x48, 0, ENHANCED_KEY), KeyPress('A', 0x1E, L'a'),
                          KeyPress(VK_F11, 0x57, 0)}) {
    records.insert(records.end(), key.begin(), key.end());
  }
  // A key held down: one record that counts three times.
  std::vector<INPUT_RECORD> held = KeyPress('X', 0x2D, L'x');
  held[0].Event.KeyEvent.wRepeatCount = 3;
  records.insert(records.end(), held.begin(), held.end());
  ASSERT_TRUE(Type(fresh.input(), records));

  rig.device.Wait(rig.device.Now() + kLongWait, true);
  const std::vector<KeyCodes> expected{{0, 0x48}, {'a', 0}, {0, 0x85},
                                       {'x', 0},  {'x', 0}, {'x', 0}};
  EXPECT_EQ(rig.TakeKeys(), expected);
}

// Alt with keypad 2 2 4 as the console gives it: the digits with Alt down
// type nothing, Alt's release brings their character, one key.
TEST(WindowsConsole, TakesAltWithKeypadDigitsAsOneKey) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  constexpr DWORD kNumLock = NUMLOCK_ON;
  std::vector<INPUT_RECORD> records{KeyPress(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED | kNumLock)[0]};
  for (const auto& [virtual_key, scan_code] :
       {std::pair<WORD, WORD>{VK_NUMPAD2, 0x50}, {VK_NUMPAD2, 0x50}, {VK_NUMPAD4, 0x4B}}) {
    const auto digit = KeyPress(virtual_key, scan_code, 0, LEFT_ALT_PRESSED | kNumLock);
    records.insert(records.end(), digit.begin(), digit.end());
  }
  records.push_back(KeyPress(VK_MENU, 0x38, L'\u03B1', kNumLock)[1]);
  ASSERT_TRUE(Type(fresh.input(), records));

  const Microseconds deadline = rig.device.Now() + kLongWait;
  rig.device.Wait(deadline, true);
  EXPECT_LT(rig.device.Now(), deadline);
  EXPECT_EQ(rig.TakeKeys(), (std::vector<KeyCodes>{{0xE0, 0}}));
}

TEST(WindowsConsole, DiscardsQueuedAndUnreadKeys) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  ASSERT_TRUE(Type(fresh.input(), KeyPress('A', 0x1E, L'a')));
  rig.device.Wait(rig.device.Now() + kLongWait, true);
  ASSERT_TRUE(Type(fresh.input(), KeyPress('B', 0x30, L'b')));
  rig.device.DiscardKeys();
  EXPECT_EQ(rig.TakeKeys(), std::vector<KeyCodes>{});
}

// Key releases and modifier keys wake the wait on the console's input; the
// wait reads them and goes on to its deadline.
TEST(WindowsConsole, WaitsToItsDeadlineThroughRecordsThatAreNoKey) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  std::vector<INPUT_RECORD> records = KeyPress(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED);
  records.push_back(KeyPress('A', 0x1E, L'a')[1]);
  ASSERT_TRUE(Type(fresh.input(), records));
  const Microseconds deadline = rig.device.Now() + Milliseconds(200);
  rig.device.Wait(deadline, true);
  EXPECT_GE(rig.device.Now(), deadline);
  EXPECT_EQ(rig.TakeKeys(), std::vector<KeyCodes>{});
}

// Ctrl-C on a console with processed input raises the control event, even
// where the parent had the program ignore it; the key wait ends, and no key
// types code 3.
TEST(WindowsConsole, TakesCtrlCAsTheBreakKey) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  SetConsoleCtrlHandler(nullptr, TRUE);
  Device rig;
  ASSERT_TRUE(rig.opened);
  EXPECT_FALSE(rig.device.TakeEvents().break_requested);
  ASSERT_TRUE(Type(fresh.input(), KeyPress('C', 0x2E, 0x03, LEFT_CTRL_PRESSED)));
  const Microseconds deadline = rig.device.Now() + kLongWait;
  rig.device.Wait(deadline, true);
  EXPECT_LT(rig.device.Now(), deadline);
  EXPECT_TRUE(rig.device.TakeEvents().break_requested);
  EXPECT_EQ(rig.TakeKeys(), std::vector<KeyCodes>{});
  // The key release's Ctrl-C event may come after the session has let go.
  SetConsoleCtrlHandler(nullptr, TRUE);
}

TEST(WindowsConsole, TakesCtrlBreakThroughTheControlHandlers) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  ASSERT_TRUE(windows_test::SendCtrlBreak(GetCurrentProcess()));
  const Microseconds deadline = rig.device.Now() + kLongWait;
  rig.device.Wait(deadline, false);
  EXPECT_LT(rig.device.Now(), deadline);
  EXPECT_TRUE(rig.device.TakeEvents().break_requested);
  // Taken once.
  EXPECT_FALSE(rig.device.TakeEvents().break_requested);
}

// A resize wakes a key wait; the grid takes the window's new size, and the
// model is drawn where the window now is.
TEST(WindowsConsole, TakesTheWindowsNewSize) {
  FreshConsole fresh({}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  EXPECT_EQ(rig.device.TakeEvents().new_size, std::nullopt);

  const SMALL_RECT smaller{0, 0, 59, 19};
  ASSERT_TRUE(SetConsoleWindowInfo(fresh.output(), TRUE, &smaller));
  ASSERT_TRUE(SetConsoleScreenBufferSize(fresh.output(), COORD{60, 40}));
  const Microseconds deadline = rig.device.Now() + kLongWait;
  rig.device.Wait(deadline, true);
  EXPECT_LT(rig.device.Now(), deadline);
  EXPECT_EQ(rig.device.TakeEvents().new_size, (Size{60, 20}));
  // Taken once.
  EXPECT_EQ(rig.device.TakeEvents().new_size, std::nullopt);

  const SMALL_RECT lower{0, 10, 59, 24};
  ASSERT_TRUE(SetConsoleWindowInfo(fresh.output(), TRUE, &lower));
  EXPECT_EQ(rig.device.TakeEvents().new_size, (Size{60, 15}));
  Model model({60, 15}, 0x1E);
  model.screen.Clear();
  model.screen.WriteLine("drawn in the window");
  ASSERT_EQ(rig.device.ShowAll(model.screen), 0);
  EXPECT_EQ(ShownDifferences(fresh.output(), model), "");
}

// The classic console's usual window: a view over a buffer of many rows. A
// window made shorter there leaves the buffer's size as it is and brings no
// record; a key wait still takes the new size.
TEST(WindowsConsole, TakesAWindowMadeShorterOverATallerBuffer) {
  FreshConsole fresh({{80, 25}, 300, 0}, 0x07);
  ASSERT_EQ(fresh.error(), "");
  Device rig;
  ASSERT_TRUE(rig.opened);
  FlushConsoleInputBuffer(fresh.input());
  const SMALL_RECT shorter{0, 0, 79, 19};
  ASSERT_TRUE(SetConsoleWindowInfo(fresh.output(), TRUE, &shorter));
  DWORD records = 0;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(fresh.input(), &records));
  EXPECT_EQ(records, 0u) << "the console brought a record: the case is not the one tested";
  const Microseconds deadline = rig.device.Now() + kLongWait;
  rig.device.Wait(deadline, true);
  EXPECT_LT(rig.device.Now(), deadline);
  EXPECT_EQ(rig.device.TakeEvents().new_size, (Size{80, 20}));
}

}  // namespace
