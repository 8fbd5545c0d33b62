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

// What giving the terminal back needs, from a signal handler too.
int terminal_fd = -1;
termios own_modes{};
volatile sig_atomic_t modes_set = 0;
volatile sig_atomic_t unsettled = 0;

// The leave sequence after output that may have stopped anywhere: a control
// sequence cut short is cancelled (CAN) and a synchronized update ended first.
constexpr std::string_view kSettleAndLeave = "\x18\x1b[?2026l\x1b[?7h\x1b[0m";

// Reads and drops what the terminal has sent, as far as it goes now; then the
// kernel's queue. Async-signal-safe.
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

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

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
  // goes out as written. The interrupt and suspend keys are live whatever
  // the terminal had: a program that crashed in raw mode leaves them off.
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

bool TerminalModes::Open(std::string& error) {
  terminal_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal_fd < 0) {
    error = "no terminal to show the release screen on (" + Reason("/dev/tty") + ")";
    return false;
  }
  if (tcgetattr(terminal_fd, &own_modes) != 0) {
    error = Reason("cannot read the terminal's modes");
    Close();
    return false;
  }
  show_modes_ = ShowModes(own_modes);
  return true;
}

void TerminalModes::Close() {
  if (terminal_fd >= 0) close(terminal_fd);
  terminal_fd = -1;
}

int TerminalModes::fd() const { return terminal_fd; }

bool TerminalModes::SetShowModes() {
  if (tcsetattr(terminal_fd, TCSANOW, &show_modes_) != 0) return false;
  modes_set = 1;
  return true;
}

bool TerminalModes::show_modes_set() const { return modes_set != 0; }

bool TerminalModes::output_unsettled() const { return unsettled != 0; }

void TerminalModes::SetOutputUnsettled(bool is_unsettled) { unsettled = is_unsettled ? 1 : 0; }

void TerminalModes::GiveBack(bool leave_written, bool drop_input) {
  GiveBackTerminal(leave_written, drop_input);
}

void TerminalModes::DropInput() { DropUnreadInput(); }

}  // namespace console
