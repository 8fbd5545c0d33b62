#include "console/posix/tty_modes.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "console/ansi/show_modes.h"
#include "console/posix/tty_input.h"
#include "console/posix/tty_output.h"

namespace console {

namespace {

// What setting and giving back the modes needs, from a signal handler too.
int terminal_fd = -1;
termios own_modes{};
termios show_modes{};
volatile sig_atomic_t modes_set = 0;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

termios ShowModes(const termios& own) {
  termios show = own;
  // No echo, no line editing, no flow control, carriage return kept; output
  // goes out as written. The signal keys are live whatever the terminal
  // had: a program that crashed in raw mode leaves them off.
  show.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  show.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  show.c_lflag |= ISIG;
  show.c_oflag &= static_cast<tcflag_t>(~OPOST);
  show.c_cc[VMIN] = 1;
  show.c_cc[VTIME] = 0;
  return show;
}

// Where the terminal has no room for the last bytes, the output it has not
// taken is dropped for them: the program is leaving, and a terminal left in
// the show's modes is worse than a picture cut short. Does nothing the
// second time.
void GiveBackTerminal(bool leave_written, bool drop_input) {
  if (!modes_set) return;
  modes_set = 0;
  // In the background the terminal is the shell's, in its own modes: any
  // read, write or change of modes would stop the program (SIGTTIN, SIGTTOU).
  if (tcgetpgrp(terminal_fd) != getpgrp()) return;
  const std::string_view leave = OutputUnsettled() ? kSettleAndLeaveShowModes : kLeaveShowModes;
  if (!leave_written && WriteNow(terminal_fd, leave) != WriteStep::kWent) {
    tcflush(terminal_fd, TCOFLUSH);
    WriteNow(terminal_fd, kSettleAndLeaveShowModes);
  }
  SetOutputUnsettled(false);
  // Read before the modes change: in line mode an unfinished line cannot be read.
  if (drop_input) DropUnreadInput(terminal_fd);
  tcsetattr(terminal_fd, TCSANOW, &own_modes);
  if (drop_input) tcflush(terminal_fd, TCIFLUSH);
}

bool OpenTerminal(std::string& error) {
  terminal_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal_fd < 0) {
    error = "no terminal to show the release screen on (" + Reason("/dev/tty") + ")";
    return false;
  }
  if (tcgetattr(terminal_fd, &own_modes) != 0) {
    error = Reason("cannot read the terminal's modes");
    CloseTerminal();
    return false;
  }
  show_modes = ShowModes(own_modes);
  return true;
}

void CloseTerminal() {
  if (terminal_fd >= 0) close(terminal_fd);
  terminal_fd = -1;
}

int TerminalFd() { return terminal_fd; }

bool SetShowModes() {
  if (tcsetattr(terminal_fd, TCSANOW, &show_modes) != 0) return false;
  modes_set = 1;
  return true;
}

void SetShowModesAgain() {
  if (modes_set) tcsetattr(terminal_fd, TCSANOW, &show_modes);
}

bool ShowModesSet() { return modes_set != 0; }

}  // namespace console
