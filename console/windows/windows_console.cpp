#include "console/windows/windows_console.h"

#include <algorithm>

#include "console/windows/key_records.h"

namespace console {

namespace {

// Records read from the console at a time.
constexpr DWORD kReadSize = 32;
// How often a key wait looks at the window's size: a window resized over a
// taller buffer changes no buffer size, and so brings no record.
constexpr DWORD kWindowLookMs = 100;
// A timer that keeps its due time to well under a millisecond (Windows 10
// 1803 and later); mingw-w64's headers lack its name.
constexpr DWORD kHighResolutionTimer = 0x00000002;

windows_keys::KeyRecord KeyRecordOf(const KEY_EVENT_RECORD& event) {
  return {event.bKeyDown != 0, event.wVirtualKeyCode, event.wVirtualScanCode,
          static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
}

Size SizeOf(const SMALL_RECT& window) {
  return {window.Right - window.Left + 1, window.Bottom - window.Top + 1};
}

}  // namespace

WindowsConsole::WindowsConsole(ConsoleSession& session, ConsoleDisplay& display)
    : session_(session),
      display_(display),
      timer_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)),
      window_size_(session.start().size) {
  QueryPerformanceFrequency(&counts_per_second_);
}

WindowsConsole::~WindowsConsole() {
  if (timer_) CloseHandle(timer_);
}

Microseconds WindowsConsole::Now() {
  LARGE_INTEGER counts;
  QueryPerformanceCounter(&counts);
  const std::int64_t per_second = counts_per_second_.QuadPart;
  return {counts.QuadPart / per_second * 1'000'000 +
          counts.QuadPart % per_second * 1'000'000 / per_second};
}

void WindowsConsole::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  for (;;) {
    if ((wake_on_key && !keys_.empty()) || session_.BreakPending() || resized_) return;
    DWORD timeout = INFINITE;
    bool timed = false;
    if (deadline) {
      const Microseconds left = *deadline - Now();
      if (left.count <= 0) return;
      // A wait's own timeout counts in the system timer's ticks (about 16 ms
      // by default); the high-resolution timer keeps the pace to a fraction of a millisecond.
      LARGE_INTEGER due;
      due.QuadPart = -left.count * 10;  // relative, in 100 ns units
      timed = timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
      // Otherwise whole milliseconds, rounded up: never short of the deadline.
      if (!timed) timeout = static_cast<DWORD>((left.count + 999) / 1000);
    }
    if (wake_on_key) timeout = std::min(timeout, kWindowLookMs);
    const std::array<HANDLE, 3> handles{session_.input(), session_.break_event(), timer_};
    const DWORD woken = WaitForMultipleObjects(timed ? 3 : 2, handles.data(), FALSE, timeout);
    if (woken == WAIT_FAILED) Exit(kConsoleGone, {});
    // Key releases and other records wake it too: they are read and dropped.
    if (woken == WAIT_OBJECT_0) {
      ReadKeys();
      continue;
    }
    // The timer's clock is not the one Now() reads: its due time is checked again.
    if (woken == WAIT_OBJECT_0 + 2) continue;
    // A key wait's look at the window, or a deadline kept in milliseconds.
    if (woken == WAIT_TIMEOUT) {
      const std::optional<SMALL_RECT> window = wake_on_key ? Window() : std::nullopt;
      if (window && SizeOf(*window) != window_size_) return;
      continue;
    }
    // The break key: the caller takes it.
    return;
  }
}

DeviceEvents WindowsConsole::TakeEvents() {
  DeviceEvents events;
  events.break_requested = session_.TakeBreak();
  events.new_size = NewWindowSize();
  return events;
}

std::optional<SMALL_RECT> WindowsConsole::Window() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(session_.output(), &info)) return std::nullopt;
  return info.srWindow;
}

std::optional<Size> WindowsConsole::NewWindowSize() {
  resized_ = false;
  const std::optional<SMALL_RECT> window = Window();
  if (!window) return std::nullopt;
  const Size size = SizeOf(*window);
  if (size == window_size_) return std::nullopt;
  // The grid takes the window's new size and is drawn again at its top left.
  window_size_ = size;
  display_.MoveTo({window->Top, window->Left});
  return size;
}

std::optional<KeyCodes> WindowsConsole::TakeKey() {
  ReadKeys();
  return keys_.Pop();
}

void WindowsConsole::DiscardKeys() {
  FlushConsoleInputBuffer(session_.input());
  keys_.Clear();
}

void WindowsConsole::Exit(std::uint8_t status, std::string_view report) {
  if (status == 0 && session_.start().own_console) HoldTheLastPicture();
  session_.Close();
  if (!report.empty()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report.data(), static_cast<DWORD>(report.size()),
              &written, nullptr);
  }
  ExitProcess(status);
}

void WindowsConsole::HoldTheLastPicture() {
  session_.EndWhenClosed();
  // Keys typed during the show were meant for it.
  DiscardKeys();
  // The break key is a key here.
  while (keys_.empty() && !session_.BreakPending()) {
    Wait(std::nullopt, true);
    // A new size is noted and not drawn: nothing more is written.
    NewWindowSize();
  }
}

void WindowsConsole::ReadKeys() {
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(session_.input(), &waiting)) Exit(kConsoleGone, {});
  while (waiting > 0) {
    std::array<INPUT_RECORD, kReadSize> records;
    DWORD count = 0;
    if (!ReadConsoleInputW(session_.input(), records.data(), kReadSize, &count))
      Exit(kConsoleGone, {});
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized_ = true;
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      if (const auto key = windows_keys::PcKeyCodes(KeyRecordOf(event))) {
        // A key held down comes as one record with a repeat count; a record
        // made by a program may say 0 and still be a press.
        for (WORD repeat = 0; repeat < std::max<WORD>(event.wRepeatCount, 1); ++repeat)
          keys_.Push(*key);
      }
    }
    waiting = waiting > count ? waiting - count : 0;
  }
}

}  // namespace console
