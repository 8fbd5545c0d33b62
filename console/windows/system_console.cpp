// The console of a Windows program: the text console over the console window
// it runs in.
#include "console/system_console.h"

#include <windows.h>

#include <array>
#include <string>

#include "console/text_console.h"
#include "console/windows/attribute_display.h"
#include "console/windows/console_session.h"
#include "console/windows/vt_display.h"
#include "console/windows/windows_console.h"

namespace console {

namespace {

// The largest grid the model takes; a larger window shows it at its top left.
constexpr Size kLargestGrid{AttributeDisplay::kLargestWidth, 512};

std::array<Cell, kLargestGrid.width * kLargestGrid.height> cells;

ConsoleDisplay& DisplayFor(const ConsoleSession& session) {
  if (session.draws_with_vt()) {
    static VtDisplay vt_display(session.output());
    return vt_display;
  }
  static AttributeDisplay attribute_display(session.output(), session.start().origin);
  return attribute_display;
}

}  // namespace

Console& SystemConsole() {
  static ConsoleSession session;
  std::string error;
  if (!session.Open(error)) {
    const std::string message = "release_screen: " + error + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
              &written, nullptr);
    ExitProcess(1);
  }
  const ConsoleStart& start = session.start();
  static TextScreen screen(cells, kLargestGrid, start.size, start.attribute);
  static WindowsConsole device(session, DisplayFor(session));
  static TextConsole text_console(device, screen);
  return text_console;
}

}  // namespace console
