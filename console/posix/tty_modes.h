// The controlling terminal's modes: its own, kept at start to give back,
// and the show's; and the give-back itself, which a signal handler may run
// too: it uses async-signal-safe calls only, on state that a handler
// reaches. Here too is the write that does not wait, safe in a handler.
#pragma once

#include <string>
#include <string_view>

#include <termios.h>

namespace console {

// Lines are cut at the right edge, never wrapped.
inline constexpr std::string_view kEnterSequence = "\x1b[?7l";
// Undoes the show's own: lines wrap again, default colours.
inline constexpr std::string_view kLeaveSequence = "\x1b[?7h\x1b[0m";

// What one write call did.
enum class WriteStep {
  kWent,    // it took bytes, or a signal came first: write on
  kFull,    // the descriptor takes nothing now (EAGAIN)
  kGone,    // the terminal has gone away (hang-up, no device, no reader)
  kFailed,  // another error
};
// Writes what is left of bytes once and removes what went out: the one rule
// for a short write, EAGAIN, a signal and a terminal gone. Async-signal-safe.
WriteStep WriteSome(int fd, std::string_view& bytes);
// Writes what fd takes now, without waiting: kWent once all went out, else
// the step that stopped it. Async-signal-safe.
WriteStep WriteNow(int fd, std::string_view bytes);

// The show's modes, made from the terminal's own: every key reaches the
// program as typed, but the signal keys (interrupt, quit, suspend), which
// are live.
termios ShowModes(const termios& own);

// The one controlling terminal. Its state is what a signal handler reaches,
// so it is kept here, once, and not in an object.

// Opens the controlling terminal and reads its own modes; on failure says
// why in `error` and leaves nothing open.
bool OpenTerminal(std::string& error);
void CloseTerminal();
int TerminalFd();

// Sets the show's modes; from a background process group the kernel first
// stops the program (SIGTTOU), until it is in the foreground again.
bool SetShowModes();
// Sets them again, where they are set: a shell that stopped the program
// put its own back meanwhile. Async-signal-safe, for the continue's handler.
void SetShowModesAgain();
// Whether the show's modes are set: the terminal is owed its own.
bool ShowModesSet();

// Whether bytes written so far may have left the terminal inside a control
// sequence or a synchronized update: then giving it back first ends them.
bool OutputUnsettled();
void SetOutputUnsettled(bool unsettled);

// Gives the terminal back its modes, colours and line wrapping, and drops
// the keys nobody read if asked to. Does nothing unless the show's modes are
// set. Async-signal-safe.
void GiveBackTerminal(bool leave_written, bool drop_input);
// Drops what the terminal has sent and the program has not read: read
// first, since a paste longer than the kernel's queue comes in behind it.
// Async-signal-safe.
void DropUnreadInput();

}  // namespace console
