// The console of a POSIX machine: the text console over its controlling terminal.
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "console/ansi/ansi_terminal.h"
#include "console/posix/desktop_terminal.h"
#include "console/posix/largest_grid.h"
#include "console/posix/terminfo.h"
#include "console/posix/tty_transport.h"
#include "console/system_console.h"
#include "console/text_console.h"

// POSIX leaves its declaration to the program.
extern char** environ;

namespace console {

namespace {

std::array<Cell, kLargestGrid.width * kLargestGrid.height> cells;

}  // namespace

Console& SystemConsole() {
  static TtySession session;
  std::string error;
  if (!session.Open(error)) {
    // Started with no terminal, as a file manager starts a double-clicked program.
    ShowInDesktopTerminal();
    const std::string message = "release_screen: " + error + "\n";
    WriteNow(STDERR_FILENO, message);
    std::_Exit(1);
  }
  const auto size = session.Size();
  // A terminal has no attribute under the cursor to read: the show starts
  // from light grey on black, the PC's own start.
  static TextScreen screen(cells, kLargestGrid,
                           size ? Size{size->first, size->second} : Size{80, 25},
                           kLightGreyOnBlack);
  const char* term = std::getenv("TERM");
  const TerminalTraits traits{
      ColourModeFor(environ),
      // Where the description is missing, the cells are written: right on every terminal.
      TerminfoBackgroundColourErase(term ? term : "").value_or(false)};
  static TtyTransport transport(session);
  static AnsiTerminal terminal(transport, traits);
  static TextConsole text_console(terminal, screen);
  return text_console;
}

}  // namespace console
