#include "tests/windows/fresh_console.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace windows_test {

namespace {

constexpr DWORD kHolderReadyTimeoutMs = 30'000;
constexpr DWORD kAttachRetryMs = 5;

std::string Failed(const char* what) {
  return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::wstring BesideThisProgram(std::wstring_view name) {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + std::wstring(name);
}

FreshConsole::FreshConsole(ConsoleShape shape, WORD under_cursor) {
  job_ = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE ready = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  std::wstring command = L"\"" + BesideThisProgram(L"console_holder.exe") + L"\" " +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(ready));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &holder_)) {
    error_ = Failed("starting the console holder");
    CloseHandle(ready);
    return;
  }
  AssignProcessToJobObject(job_, holder_.hProcess);
  const DWORD waited = WaitForSingleObject(ready, kHolderReadyTimeoutMs);
  CloseHandle(ready);
  if (waited != WAIT_OBJECT_0) {
    error_ = "the console holder did not start";
    return;
  }
  // Attaching makes the console's handles the standard ones, for the programs
  // the test starts; the test's own output keeps the C library's descriptors.
  // (Putting wine's earlier standard handles back makes its FreeConsole end
  // the process.)
  FreeConsole();
  // Wine can refuse the attach for a moment after the holder has started
  // (error 6): it is tried until it works or the holder's time is up.
  const ULONGLONG give_up = GetTickCount64() + kHolderReadyTimeoutMs;
  bool attached = AttachConsole(holder_.dwProcessId);
  while (!attached && GetTickCount64() < give_up) {
    Sleep(kAttachRetryMs);
    attached = AttachConsole(holder_.dwProcessId);
  }
  if (!attached) {
    error_ = Failed("AttachConsole");
    return;
  }
  // Ctrl-C reaches every process of the console: the test must live through
  // the one it types. The programs it starts inherit this; the release
  // program takes Ctrl-C back.
  SetConsoleCtrlHandler(nullptr, TRUE);
  input_ = OpenConsoleFile(L"CONIN$");
  output_ = OpenConsoleFile(L"CONOUT$");
  const auto width = static_cast<SHORT>(shape.window.width);
  const SMALL_RECT window{0, static_cast<SHORT>(shape.window_top), static_cast<SHORT>(width - 1),
                          static_cast<SHORT>(shape.window_top + shape.window.height - 1)};
  // The holder's console is 80x150 in buffer and window: the window first
  // shrinks to fit in both buffers.
  CONSOLE_SCREEN_BUFFER_INFO holders{};
  GetConsoleScreenBufferInfo(output_, &holders);
  const SMALL_RECT fitting{0, window.Top,
                           std::min(window.Right, static_cast<SHORT>(holders.dwSize.X - 1)),
                           std::min(window.Bottom, static_cast<SHORT>(holders.dwSize.Y - 1))};
  if (!SetConsoleWindowInfo(output_, TRUE, &fitting) ||
      !SetConsoleScreenBufferSize(output_, COORD{width, static_cast<SHORT>(shape.buffer_height)}) ||
      !SetConsoleWindowInfo(output_, TRUE, &window)) {
    error_ = Failed("sizing the console");
    return;
  }
  const COORD top_left{0, static_cast<SHORT>(shape.window_top)};
  DWORD done = 0;
  if (!SetConsoleCursorPosition(output_, top_left) ||
      !SetConsoleTextAttribute(output_, under_cursor) ||
      !FillConsoleOutputAttribute(output_, under_cursor, 1, top_left, &done)) {
    error_ = Failed("setting the start attribute");
  }
}

void FreshConsole::Leave() {
  FreeConsole();
  TerminateProcess(holder_.hProcess, 0);
  WaitForSingleObject(holder_.hProcess, kHolderReadyTimeoutMs);
}

FreshConsole::~FreshConsole() {
  for (HANDLE handle : {input_, output_}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  FreeConsole();
  if (holder_.hProcess) {
    TerminateProcess(holder_.hProcess, 0);
    CloseHandle(holder_.hProcess);
    CloseHandle(holder_.hThread);
  }
  if (job_) CloseHandle(job_);
}

std::vector<INPUT_RECORD> KeyPress(WORD virtual_key, WORD scan_code, wchar_t character,
                                   DWORD control_keys) {
  INPUT_RECORD down{};
  down.EventType = KEY_EVENT;
  down.Event.KeyEvent.bKeyDown = TRUE;
  down.Event.KeyEvent.wRepeatCount = 1;
  down.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  down.Event.KeyEvent.wVirtualScanCode = scan_code;
  down.Event.KeyEvent.uChar.UnicodeChar = character;
  down.Event.KeyEvent.dwControlKeyState = control_keys;
  INPUT_RECORD up = down;
  up.Event.KeyEvent.bKeyDown = FALSE;
  return {down, up};
}

bool Type(HANDLE input, const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  return WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) &&
         written == records.size();
}

bool SendControlEvent(HANDLE process, DWORD event) {
  const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
  const FARPROC routine = kernelbase ? GetProcAddress(kernelbase, "CtrlRoutine") : nullptr;
  if (!routine) return false;
  // The system DLLs sit at the same address in every process.
  HANDLE thread = CreateRemoteThread(
      process, nullptr, 0,
      reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(routine)),
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

bool Crash(HANDLE process) {
  // A thread of the program's that starts at an address where nothing is:
  // the program faults there.
  HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                     reinterpret_cast<LPTHREAD_START_ROUTINE>(std::uintptr_t{16}),
                                     nullptr, 0, nullptr);
  if (!thread) return false;
  CloseHandle(thread);
  return true;
}

}  // namespace windows_test
