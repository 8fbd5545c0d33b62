#include "console/windows/console_session.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "console/windows/vt_probe.h"

namespace console {

namespace {

// The code page of the PC's glyphs: a console with a raster font then shows
// exactly them for the characters the show writes.
constexpr UINT kPcCodePage = 437;
// Keys as records, without echo or line editing; Ctrl-C as a control event;
// a record when the buffer changes size, which a resized window can bring.
constexpr DWORD kShowInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;

// The PC's screen, the show's size: a console of the program's own is made so.
constexpr Size kShowSize{80, 25};

// The break key's flag and wake-up, set from the control handler's thread.
std::atomic<bool> break_requested{false};
HANDLE break_event_handle = nullptr;
std::atomic<bool> end_when_closed{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_CLOSE_EVENT && end_when_closed) ExitProcess(0);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  break_requested = true;
  SetEvent(break_event_handle);
  return TRUE;
}

// The session that a crash gives the console back for.
const ConsoleSession* crashing_session = nullptr;

// A fault in the program: the console gets its attribute, modes and code
// page back, and the fault goes on to end the program.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  if (crashing_session) crashing_session->GiveBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether the program is the only process on the console.
bool OwnsTheConsole() {
  std::array<DWORD, 2> processes{};
  return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

// Makes buffer and window the show's size, where the console lets itself be
// sized; the window first shrinks to fit in the buffer to come.
void SizeForTheShow(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  const SMALL_RECT fitting{0, 0,
                           static_cast<SHORT>(std::min<int>(
                               info.srWindow.Right - info.srWindow.Left, kShowSize.width - 1)),
                           static_cast<SHORT>(std::min<int>(
                               info.srWindow.Bottom - info.srWindow.Top, kShowSize.height - 1))};
  const SMALL_RECT whole{0, 0, kShowSize.width - 1, kShowSize.height - 1};
  if (SetConsoleWindowInfo(output, TRUE, &fitting) &&
      SetConsoleScreenBufferSize(output, COORD{kShowSize.width, kShowSize.height})) {
    SetConsoleWindowInfo(output, TRUE, &whole);
  }
}

std::string ErrorText(const char* what) {
  return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// The console's output as the VT probe sees it.
class ProbedConsole final : public ProbedOutput {
 public:
  explicit ProbedConsole(HANDLE output) : output_(output) {}
  bool Write(std::u16string_view text) override {
    DWORD written = 0;
    return WriteConsoleW(output_, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) &&
           written == text.size();
  }
  std::optional<Position> Cursor() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    return Position{info.dwCursorPosition.Y, info.dwCursorPosition.X};
  }

 private:
  HANDLE output_;
};

}  // namespace

bool ConsoleSession::Open(std::string& error) {
  input_ = OpenConsoleFile(L"CONIN$");
  output_ = OpenConsoleFile(L"CONOUT$");
  // Nobody else uses a console of the program's own: it takes the show's size.
  start_.own_console = output_ != INVALID_HANDLE_VALUE && OwnsTheConsole();
  if (start_.own_console) SizeForTheShow(output_);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(output_, &info) || !GetConsoleMode(input_, &input_mode_) ||
      !GetConsoleMode(output_, &output_mode_)) {
    error = ErrorText("no console to show on");
    Close();
    return false;
  }
  WORD under_cursor = info.wAttributes;
  DWORD read = 0;
  ReadConsoleOutputAttribute(output_, &under_cursor, 1, info.dwCursorPosition, &read);
  const SMALL_RECT window = info.srWindow;
  start_.origin = {window.Left, window.Top};
  start_.size = {window.Right - window.Left + 1, window.Bottom - window.Top + 1};
  start_.cursor = {std::clamp(info.dwCursorPosition.Y - window.Top, 0, start_.size.height - 1),
                   std::clamp(info.dwCursorPosition.X - window.Left, 0, start_.size.width - 1)};
  start_.attribute = static_cast<Attribute>(under_cursor & 0x7F);
  attributes_ = info.wAttributes;
  output_code_page_ = GetConsoleOutputCP();

  break_requested = false;
  end_when_closed = false;
  break_event_handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // A parent that ignores Ctrl-C passes that on; the show takes it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetConsoleMode(input_, kShowInputMode);
  SetConsoleOutputCP(kPcCodePage);
  set_up_ = true;
  crashing_session = this;
  SetUnhandledExceptionFilter(OnCrash);
  draws_with_vt_ = TurnOnVtProcessing();
  return true;
}

bool ConsoleSession::TurnOnVtProcessing() {
  // The probe needs four cells on a row; it writes them at the window's top
  // left and puts them and the cursor back.
  if (start_.size.width < 5) return false;
  if (!SetConsoleMode(
          output_, output_mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output_, &info);
  std::array<CHAR_INFO, 4> cells{};
  SMALL_RECT region{start_.origin.X, start_.origin.Y, static_cast<SHORT>(start_.origin.X + 3),
                    start_.origin.Y};
  ReadConsoleOutputW(output_, cells.data(), COORD{4, 1}, COORD{0, 0}, &region);
  SetConsoleCursorPosition(output_, start_.origin);
  ProbedConsole probed(output_);
  const bool processes = ProcessesVtSequences(probed);
  WriteConsoleOutputW(output_, cells.data(), COORD{4, 1}, COORD{0, 0}, &region);
  SetConsoleCursorPosition(output_, info.dwCursorPosition);
  if (!processes) SetConsoleMode(output_, output_mode_);
  return processes;
}

void ConsoleSession::GiveBack() const {
  // Keys typed during the show and not read are dropped, not left to the shell.
  FlushConsoleInputBuffer(input_);
  SetConsoleTextAttribute(output_, attributes_);
  SetConsoleOutputCP(output_code_page_);
  SetConsoleMode(output_, output_mode_);
  SetConsoleMode(input_, input_mode_);
}

void ConsoleSession::Close() {
  if (set_up_) {
    SetUnhandledExceptionFilter(nullptr);
    crashing_session = nullptr;
    GiveBack();
    SetConsoleCtrlHandler(OnControl, FALSE);
    CloseHandle(break_event_handle);
    break_event_handle = nullptr;
    set_up_ = false;
  }
  for (HANDLE* handle : {&input_, &output_}) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
  }
}

void ConsoleSession::EndWhenClosed() { end_when_closed = true; }

HANDLE ConsoleSession::break_event() const { return break_event_handle; }

bool ConsoleSession::TakeBreak() { return break_requested.exchange(false); }

bool ConsoleSession::BreakPending() const { return break_requested; }

}  // namespace console
