// A console of its own for a test under wine, which starts its programs
// without one when no terminal is around: held by a helper process, attached
// to, sized and given a start attribute. Programs the test starts inherit it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

namespace windows_test {

// Where a Windows console's window sits in its screen buffer.
struct ConsoleShape {
  console::Size window{80, 25};
  // The buffer's height; the window starts at window_top.
  int buffer_height = 25;
  int window_top = 0;
};

class FreshConsole {
 public:
  // The cursor at the window's top left, over a cell of attribute
  // under_cursor, which is also the console's text attribute.
  FreshConsole(ConsoleShape shape, WORD under_cursor);
  FreshConsole(const FreshConsole&) = delete;
  FreshConsole& operator=(const FreshConsole&) = delete;
  ~FreshConsole();

  // Empty, or what went wrong in setting it up.
  const std::string& error() const { return error_; }
  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }
  // A job that ends what is put in it when the test ends.
  HANDLE job() const { return job_; }
  // The test and the holder leave the console, the test keeping its input and
  // screen buffer: a program started in it before is then its only process.
  void Leave();

 private:
  std::string error_;
  PROCESS_INFORMATION holder_{};
  HANDLE job_ = nullptr;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

// The file next to this test program: the programs under test live there.
std::wstring BesideThisProgram(std::wstring_view name);

// A key press as the console's records: the key down, then up.
std::vector<INPUT_RECORD> KeyPress(WORD virtual_key, WORD scan_code, wchar_t character,
                                   DWORD control_keys = 0);
bool Type(HANDLE input, const std::vector<INPUT_RECORD>& records);

// Windows' own route for a control event: a thread started at kernelbase's
// control routine with the event, as the console starts one for Ctrl-Break
// or for its window closed.
bool SendControlEvent(HANDLE process, DWORD event);
inline bool SendCtrlBreak(HANDLE process) { return SendControlEvent(process, CTRL_BREAK_EVENT); }
// Makes the program fault, as a bug in it would.
bool Crash(HANDLE process);

}  // namespace windows_test
