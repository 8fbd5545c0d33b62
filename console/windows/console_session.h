// The console a Windows program runs in, taken over for the show: its input
// and screen buffer opened, what it showed at start read, its modes and code
// page set, the break key routed to a flag. Close gives it all back.
#pragma once

#include <windows.h>

#include <string>

#include "console/text_screen.h"

namespace console {

// What the console showed at start that the show takes over.
struct ConsoleStart {
  // The window's top-left cell in the screen buffer: the grid's (0, 0).
  COORD origin;
  // The window's size: the grid.
  Size size;
  // The cursor in the window.
  Position cursor;
  // The attribute under the cursor, its bit 7 cleared.
  Attribute attribute;
  // The program is the only process on the console, as when a double-click
  // starts it: the console's window closes when the program ends.
  bool own_console;
};

class ConsoleSession {
 public:
  ConsoleSession() = default;
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;
  ~ConsoleSession() { Close(); }

  // Opens CONIN$ and CONOUT$ and sets them up; false, and why, where the
  // program has no console.
  bool Open(std::string& error);
  // Gives the console its attribute, modes, code page and break key back.
  // Safe to call more than once.
  void Close();
  // Gives the console its attribute, modes and code page back and drops the
  // keys not read, and nothing else: what a crash can still do.
  void GiveBack() const;

  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }
  const ConsoleStart& start() const { return start_; }
  // The console acts on VT sequences: the show is drawn with them.
  bool draws_with_vt() const { return draws_with_vt_; }

  // Signalled by the break key: a wait on it ends.
  HANDLE break_event() const;
  // From now on, closing the console's window ends the program with status
  // 0 at once: the console goes with its window, nothing needs giving back.
  void EndWhenClosed();
  // Whether the break key has been pressed since the last call.
  bool TakeBreak();
  bool BreakPending() const;

 private:
  // Turns VT processing on where the console really does it, off otherwise.
  bool TurnOnVtProcessing();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  ConsoleStart start_{};
  bool draws_with_vt_ = false;
  bool set_up_ = false;
  DWORD input_mode_ = 0;
  DWORD output_mode_ = 0;
  UINT output_code_page_ = 0;
  WORD attributes_ = 0;
};

}  // namespace console
