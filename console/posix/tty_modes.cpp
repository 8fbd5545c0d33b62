#include "console/posix/tty_modes.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace console {

namespace {

// What setting and giving back the modes needs, from a signal handler too.
int terminal_fd = -1;
termios own_modes{};
termios show_modes{};
volatile sig_atomic_t modes_set = 0;
volatile sig_atomic_t unsettled = 0;

// The leave sequence after output that may have stopped anywhere: a control
// sequence cut short is cancelled (CAN) and a synchronized update ended first.
constexpr std::string_view kSettleAndLeave = "\x18\x1b[?2026l\x1b[?7h\x1b[0m";

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// As far as the terminal's input goes now; then the kernel's queue.
void DropUnreadInput() {
  std::array<char, 512> bytes;
  // Bounded, for a terminal that never stops sending.
  for (int reads = 0; reads < 256; ++reads) {
    const ssize_t count = read(terminal_fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
  }
  tcflush(terminal_fd, TCIFLUSH);
}

WriteStep WriteSome(int fd, std::string_view& bytes) {
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  if (written > 0) {
    bytes.remove_prefix(static_cast<std::size_t>(written));
    return WriteStep::kWent;
  }
  if (written < 0 && errno == EINTR) return WriteStep::kWent;
  if (written < 0 && errno == EAGAIN) return WriteStep::kFull;
  // A write that takes nothing without an error has nowhere to go.
  const int error = written < 0 ? errno : EIO;
  return error == EIO || error == ENXIO || error == EPIPE ? WriteStep::kGone : WriteStep::kFailed;
}

WriteStep WriteNow(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (const WriteStep step = WriteSome(fd, bytes); step != WriteStep::kWent) return step;
  }
  return WriteStep::kWent;
}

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
  if (!leave_written &&
      WriteNow(terminal_fd, unsettled ? kSettleAndLeave : kLeaveSequence) != WriteStep::kWent) {
    tcflush(terminal_fd, TCOFLUSH);
    WriteNow(terminal_fd, kSettleAndLeave);
  }
  unsettled = 0;
  // Read before the modes change: in line mode an unfinished line cannot be read.
  if (drop_input) DropUnreadInput();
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

bool OutputUnsettled() { return unsettled != 0; }

void SetOutputUnsettled(bool is_unsettled) { unsettled = is_unsettled ? 1 : 0; }

}  // namespace console
