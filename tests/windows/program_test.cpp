// The built program in a fresh 80x25 console, as a listener runs it: its
// window read back at each key pause and at the end and set cell by cell
// against the pictures the host's model draws, keys typed as console records,
// the break key by both of its routes, and a start without a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/windows/fresh_console.h"
#include "tests/windows/screen_reading.h"

namespace {

using windows_test::ConsolePicture;
using windows_test::FreshConsole;
using windows_test::KeyPress;
using windows_test::Type;

// Far longer than the show takes; only a failing run waits this long.
constexpr ULONGLONG kLongWaitMs = 30'000;
// How often the window is read while a picture is awaited.
constexpr DWORD kLookEveryMs = 5;

constexpr console::Size kScreen{80, 25};
constexpr int kStartAttempts = 3;

std::string PicturePath(const std::string& run, const std::string& name) {
  return std::string(PICTURES_DIR) + "/" + run + "/" + name;
}

// A picture file: the cells row by row, two bytes each, then the cursor.
std::optional<ConsolePicture> LoadPicture(const std::string& run, const std::string& name) {
  std::ifstream in(PicturePath(run, name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto cells = static_cast<std::size_t>(kScreen.width * kScreen.height);
  if (bytes.size() != cells * 2 + 2) return std::nullopt;
  ConsolePicture picture{kScreen,
                         {},
                         {static_cast<unsigned char>(bytes[cells * 2]),
                          static_cast<unsigned char>(bytes[cells * 2 + 1])}};
  for (std::size_t i = 0; i < cells; ++i) {
    picture.cells.push_back(
        {static_cast<std::uint8_t>(bytes[2 * i]), static_cast<std::uint8_t>(bytes[2 * i + 1])});
  }
  return picture;
}

int LoadStatus(const std::string& run) {
  std::ifstream in(PicturePath(run, "status"));
  int status = -1;
  in >> status;
  return status;
}

// The release program, started in this process's console (or, with
// DETACHED_PROCESS, in none), its standard output and error on pipes;
// before_it_runs is called once it is made and before it runs.
class Program {
 public:
  Program(
      HANDLE job, DWORD flags, const std::function<void()>& before_it_runs = [] {}) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    CreatePipe(&output_, &child_output_, &inherited, 0);
    CreatePipe(&errors_, &child_errors_, &inherited, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errors_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = child_output_;
    startup.hStdError = child_errors_;
    std::wstring command = L"\"" + windows_test::BesideThisProgram(L"release_screen.exe") + L"\"";
    // Under wine a start can fail before the program runs (seen once in
    // some 150 starts): it is tried again.
    for (int attempt = 0; attempt < kStartAttempts && !started_; ++attempt) {
      started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                flags | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process_);
      if (!started_) start_error_ = GetLastError();
    }
    if (started_) {
      AssignProcessToJobObject(job, process_.hProcess);
      before_it_runs();
      ResumeThread(process_.hThread);
    }
    CloseHandle(child_output_);
    CloseHandle(child_errors_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (started_) {
      TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(output_);
    CloseHandle(errors_);
  }

  bool started() const { return started_; }
  DWORD start_error() const { return start_error_; }
  HANDLE process() const { return process_.hProcess; }
  HANDLE main_thread() const { return process_.hThread; }

  // The exit status, once it has ended within the long wait.
  std::optional<DWORD> Status() {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kLongWaitMs)) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }
  // What it wrote, once it has ended.
  std::string Output() { return ReadAll(output_); }
  std::string Errors() { return ReadAll(errors_); }

 private:
  static std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[512];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0)
      text.append(buffer, count);
    return text;
  }

  bool started_ = false;
  DWORD start_error_ = 0;
  PROCESS_INFORMATION process_{};
  HANDLE output_ = nullptr;
  HANDLE errors_ = nullptr;
  HANDLE child_output_ = nullptr;
  HANDLE child_errors_ = nullptr;
};

// Waits until the window shows the picture, the program ends or the long
// wait is over; the differences that remain, "" once it is shown.
std::string AwaitPicture(HANDLE output, HANDLE process, const ConsolePicture& expected) {
  const ULONGLONG give_up = GetTickCount64() + kLongWaitMs;
  std::string differences;
  for (;;) {
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    const auto shown = windows_test::ReadWindow(output);
    differences =
        shown ? windows_test::Differences(*shown, expected) : "the console cannot be read";
    if (differences.empty()) return "";
    if (ended) return "the program ended first:\n" + differences;
    if (GetTickCount64() > give_up) return "not shown in time:\n" + differences;
    Sleep(kLookEveryMs);
  }
}

// What the program must give back: the console's modes, its output code
// page and its attribute.
struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT code_page = 0;
  WORD attribute = 0;
  friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

ConsoleState StateOf(const FreshConsole& console) {
  ConsoleState state;
  GetConsoleMode(console.input(), &state.input_mode);
  GetConsoleMode(console.output(), &state.output_mode);
  state.code_page = GetConsoleOutputCP();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(console.output(), &info)) state.attribute = info.wAttributes;
  return state;
}

void PrintTo(const ConsoleState& state, std::ostream* out) {
  *out << "input mode " << state.input_mode << ", output mode " << state.output_mode
       << ", code page " << state.code_page << ", attribute " << state.attribute;
}

// A console as a listener's may be, in another code page than the show's.
ConsoleState Prepared(const FreshConsole& console) {
  SetConsoleOutputCP(850);
  return StateOf(console);
}

// Who else is on the program's console.
enum class Company {
  // The test and the console's holder, as a shell would be.
  kShared,
  // Nobody: the test and the holder leave before the program runs, as where
  // a double-click starts it.
  kAlone,
};

// The program in a fresh console whose cell under the cursor has the
// attribute under_cursor, and the pictures it must show.
struct ShowRun {
  ShowRun(const std::string& pictures, WORD under_cursor, windows_test::ConsoleShape shape = {},
          Company company = Company::kShared)
      : pictures(pictures),
        console(shape, under_cursor),
        before(Prepared(console)),
        program(console.job(), 0, [this, company] {
          if (company == Company::kAlone) console.Leave();
        }) {}
  void ExpectPicture(const std::string& name) {
    SCOPED_TRACE(name);
    const auto expected = LoadPicture(pictures, name);
    ASSERT_TRUE(expected) << "no picture " << PicturePath(pictures, name);
    EXPECT_EQ(AwaitPicture(console.output(), program.process(), *expected), "");
  }
  // The status the model ends with, and the console given back.
  void ExpectEnd() {
    const std::optional<DWORD> status = program.Status();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(static_cast<int>(*status), LoadStatus(pictures));
    EXPECT_EQ(StateOf(console), before);
  }
  std::string pictures;
  FreshConsole console;
  ConsoleState before;
  Program program;
};

TEST(Program, PlaysTheWholeShow) {
  ShowRun run("show", 0x07);
  ASSERT_EQ(run.console.error(), "");
  ASSERT_TRUE(run.program.started()) << "error " << run.program.start_error();
  run.ExpectPicture("first_key_pause.screen");
  // A key without a character: 0 and its scan code, one press.
  ASSERT_TRUE(Type(run.console.input(), KeyPress(VK_UP, 0x48, 0, ENHANCED_KEY)));
  run.ExpectPicture("second_key_pause.screen");
  ASSERT_TRUE(Type(run.console.input(), KeyPress('X', 0x2D, L'x')));
  run.ExpectPicture("end.screen");
  run.ExpectEnd();
  // The show is drawn on the console, never on the standard output.
  EXPECT_EQ(run.program.Output(), "");
}

// The show to its first key pause, ended there by Ctrl-Break.
void BreakAtTheFirstKeyPause(ShowRun& run) {
  ASSERT_EQ(run.console.error(), "");
  ASSERT_TRUE(run.program.started()) << "error " << run.program.start_error();
  run.ExpectPicture("first_key_pause.screen");
  ASSERT_TRUE(windows_test::SendCtrlBreak(run.program.process()));
  run.ExpectPicture("end.screen");
}

// The cell under the cursor in yellow on bright blue: the show starts from
// yellow on blue, bit 7 cleared.
TEST(Program, StartsInTheAttributeUnderTheCursorAndEndsByCtrlBreak) {
  ShowRun run("break_first_pause", 0x9E);
  BreakAtTheFirstKeyPause(run);
  run.ExpectEnd();
}

TEST(Program, EndsByCtrlCAtTheSecondKeyPause) {
  ShowRun run("break_second_pause", 0x07);
  ASSERT_EQ(run.console.error(), "");
  ASSERT_TRUE(run.program.started()) << "error " << run.program.start_error();
  run.ExpectPicture("first_key_pause.screen");
  ASSERT_TRUE(Type(run.console.input(), KeyPress(VK_SPACE, 0x39, L' ')));
  run.ExpectPicture("second_key_pause.screen");
  ASSERT_TRUE(Type(run.console.input(), KeyPress('C', 0x2E, 0x03, LEFT_CTRL_PRESSED)));
  run.ExpectPicture("end.screen");
  run.ExpectEnd();
}

// A fault in the program still gives the console its modes, code page and
// attribute back, and drops the key typed that the program did not read (its
// thread is held meanwhile), which would otherwise reach the shell.
TEST(Program, GivesTheConsoleBackWhenItCrashes) {
  ShowRun run("show", 0x07);
  ASSERT_EQ(run.console.error(), "");
  ASSERT_TRUE(run.program.started()) << "error " << run.program.start_error();
  run.ExpectPicture("first_key_pause.screen");
  ASSERT_NE(SuspendThread(run.program.main_thread()), static_cast<DWORD>(-1));
  ASSERT_TRUE(Type(run.console.input(), KeyPress('X', 0x2D, L'x')));
  ASSERT_TRUE(windows_test::Crash(run.program.process()));
  const std::optional<DWORD> status = run.program.Status();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_NE(*status, 0u);
  EXPECT_EQ(StateOf(run.console), run.before);
  DWORD unread = 0;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(run.console.input(), &unread));
  EXPECT_EQ(unread, 0u);
}

CONSOLE_SCREEN_BUFFER_INFO BufferInfo(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  return info;
}

// In a console others use, the program never changes its size: the window
// and the classic console's tall buffer stay as they were, and the program
// ends at once.
TEST(Program, LeavesASharedConsolesSizeAlone) {
  ShowRun run("break_first_pause", 0x9E, {{80, 25}, 300, 0});
  BreakAtTheFirstKeyPause(run);
  run.ExpectEnd();
  const CONSOLE_SCREEN_BUFFER_INFO info = BufferInfo(run.console.output());
  EXPECT_EQ(info.dwSize.X, 80);
  EXPECT_EQ(info.dwSize.Y, 300);
}

// Plays the show through its key pauses in a console of the program's own,
// which the program makes 80x25 first, in buffer and window.
void PlayAlone(ShowRun& run) {
  ASSERT_EQ(run.console.error(), "");
  ASSERT_TRUE(run.program.started()) << "error " << run.program.start_error();
  run.ExpectPicture("first_key_pause.screen");
  const CONSOLE_SCREEN_BUFFER_INFO info = BufferInfo(run.console.output());
  EXPECT_EQ(info.dwSize.X, 80);
  EXPECT_EQ(info.dwSize.Y, 25);
  // A picture not shown is not waited for again in the next.
  if (::testing::Test::HasFailure()) return;
  ASSERT_TRUE(Type(run.console.input(), KeyPress(VK_SPACE, 0x39, L' ')));
  run.ExpectPicture("second_key_pause.screen");
  if (::testing::Test::HasFailure()) return;
  ASSERT_TRUE(Type(run.console.input(), KeyPress(VK_SPACE, 0x39, L' ')));
  run.ExpectPicture("end.screen");
}

// The ways a listener ends the last picture's wait in a console of the
// program's own: each ends the program with status 0.
struct HoldEnd {
  std::string_view name;
  bool (*end)(const ShowRun&);
};

constexpr auto kHoldEnds = std::to_array<HoldEnd>({
    {"a key",
     [](const ShowRun& run) { return Type(run.console.input(), KeyPress('X', 0x2D, L'x')); }},
    {"ctrl c",
     [](const ShowRun& run) {
       return Type(run.console.input(), KeyPress('C', 0x2E, 0x03, LEFT_CTRL_PRESSED));
     }},
    {"ctrl break",
     [](const ShowRun& run) { return windows_test::SendCtrlBreak(run.program.process()); }},
    {"the window closed",
     [](const ShowRun& run) {
       return windows_test::SendControlEvent(run.program.process(), CTRL_CLOSE_EVENT);
     }},
});

// A console of the program's own closes with it: the credit, the show's last
// picture, stays until the listener ends it, and nothing more is written.
TEST(Program, KeepsTheLastPictureInAConsoleOfItsOwn) {
  for (const HoldEnd& hold_end : kHoldEnds) {
    SCOPED_TRACE(hold_end.name);
    // A listener's console as the settings may make it: 120x30 over a tall buffer.
    ShowRun run("show", 0x07, {{120, 30}, 300, 0}, Company::kAlone);
    PlayAlone(run);
    if (HasFailure()) return;
    // A record that is no key, typed after the last picture: a program that
    // holds reads it and waits on; one that ended never does.
    ASSERT_TRUE(Type(run.console.input(), KeyPress(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED)));
    const ULONGLONG give_up = GetTickCount64() + kLongWaitMs;
    DWORD unread = 1;
    while (GetNumberOfConsoleInputEvents(run.console.input(), &unread) && unread > 0 &&
           WaitForSingleObject(run.program.process(), 0) == WAIT_TIMEOUT &&
           GetTickCount64() < give_up) {
      Sleep(kLookEveryMs);
    }
    EXPECT_EQ(unread, 0u) << "the program did not read the console after its last picture";
    EXPECT_EQ(WaitForSingleObject(run.program.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program ended without a key";
    const auto expected = LoadPicture("show", "end.screen");
    ASSERT_TRUE(expected);
    const auto shown = windows_test::ReadWindow(run.console.output());
    ASSERT_TRUE(shown);
    EXPECT_EQ(windows_test::Differences(*shown, *expected), "");

    ASSERT_TRUE(hold_end.end(run));
    EXPECT_EQ(run.program.Status(), std::optional<DWORD>(0));
    if (HasFailure()) return;
  }
}

// The break key in a console of the program's own ends it at once.
TEST(Program, EndsAtOnceByTheBreakKeyInAConsoleOfItsOwn) {
  ShowRun run("break_first_pause", 0x9E, {{120, 30}, 300, 0}, Company::kAlone);
  BreakAtTheFirstKeyPause(run);
  EXPECT_EQ(run.program.Status(), std::optional<DWORD>(LoadStatus("break_first_pause")));
}

TEST(Program, SaysSoWithoutAConsole) {
  FreshConsole console({}, 0x07);
  ASSERT_EQ(console.error(), "");
  Program program(console.job(), DETACHED_PROCESS);
  ASSERT_TRUE(program.started()) << "error " << program.start_error();
  EXPECT_EQ(program.Status(), std::optional<DWORD>(1));
  const std::string errors = program.Errors();
  EXPECT_EQ(errors.rfind("release_screen: ", 0), 0u) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  EXPECT_EQ(program.Output(), "");
}

}  // namespace
