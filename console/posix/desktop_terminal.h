// A program started with no terminal on a graphical desktop, as a file
// manager starts one on a double-click: the show goes to a window of the
// desktop's terminal, opened for it, and holds the credit there until a key,
// as the window closes with the program.
#pragma once

#include "console/ansi/byte_transport.h"

namespace console {

// Where the program has no controlling terminal and an X or Wayland display
// is there, opens a terminal window running this program itself (by its own
// path, never by a name) and ends the program once the terminal has ended:
// status 0, or 1 with a message where the terminal failed. Returns where
// there is no desktop, no terminal starts, or this program is the one in
// such a window already (so that a window never opens another).
void ShowInDesktopTerminal();

// Whether this program is the one a window was opened for.
bool InOwnWindow();

// Holds the last picture until a key (the break key is one), the keys typed
// during the show not counted. A new size is noted and not drawn.
void HoldUntilKey(ByteTransport& transport);

}  // namespace console
