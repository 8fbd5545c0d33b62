// The controlling terminal and its modes: its own, kept at start to give
// back, and the show's; and the give-back itself, which a signal handler may
// run too: it uses async-signal-safe calls only, on state that a handler
// reaches. That state is the one controlling terminal's, so it is kept here,
// once, and not in an object.
#pragma once

#include <string>

#include <termios.h>

namespace console {

// The show's modes, made from the terminal's own: every key reaches the
// program as typed, but the signal keys (interrupt, quit, suspend), which
// are live.
termios ShowModes(const termios& own);

// Opens the controlling terminal and reads its own modes; on failure says
// why in `error` and leaves nothing open.
bool OpenTerminal(std::string& error);
void CloseTerminal();
int TerminalFd();

// Sets the show's modes; false (errno says why) where they are not set.
// From a background process group the kernel first stops the program
// (SIGTTOU), until it is in the foreground again or a signal comes (EINTR).
bool SetShowModes();
// Sets them again, where they are set: a shell that stopped the program
// put its own back meanwhile. Async-signal-safe, for the continue's handler.
void SetShowModesAgain();
// Whether the show's modes are set: the terminal is owed its own.
bool ShowModesSet();

// Gives the terminal back its modes, colours and line wrapping (unless the
// bytes that do it are written already), and drops the keys nobody read if
// asked to. Does nothing unless the show's modes are set, and nothing to the
// terminal from the background, where it is the shell's. Async-signal-safe.
void GiveBackTerminal(bool leave_written, bool drop_input);

}  // namespace console
