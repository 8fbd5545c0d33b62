#include "console/tty_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

namespace {

volatile sig_atomic_t break_requested = 0;

// Records only; the program acts on it at its next line write or key read.
void OnInterrupt(int) { break_requested = 1; }

}  // namespace

bool TtySession::BreakRequested() { return break_requested != 0; }

bool TtySession::Open(std::string& error) {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("no terminal to show the release screen on (/dev/tty: ") +
            std::strerror(errno) + ")";
    return false;
  }
  if (tcgetattr(fd_, &saved_modes_) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    Restore();
    return false;
  }

  // The interrupt key stays live; its signal is taken only while waiting.
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGINT);
  sigprocmask(SIG_BLOCK, &handled, &saved_mask_);
  wait_mask_ = saved_mask_;
  sigdelset(&wait_mask_, SIGINT);
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, &saved_interrupt_);
  signals_set_ = true;

  termios modes = saved_modes_;
  // Every key reaches the program as typed: no echo, no line editing, no flow
  // control, carriage return kept; output goes out as written.
  modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  modes.c_oflag &= static_cast<tcflag_t>(~OPOST);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &modes) != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    Restore();
    return false;
  }
  modes_set_ = true;
  return true;
}

void TtySession::Restore() {
  if (modes_set_) {
    // Also drops the keys typed and not read, so the shell never sees them.
    tcsetattr(fd_, TCSAFLUSH, &saved_modes_);
    modes_set_ = false;
  }
  if (signals_set_) {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    signals_set_ = false;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

std::optional<std::pair<int, int>> TtySession::Size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

bool TtySession::Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input) {
  pollfd terminal{fd_, POLLIN, 0};
  timespec limit{};
  if (timeout) {
    const auto clamped = std::max(*timeout, std::chrono::nanoseconds{0});
    limit.tv_sec = static_cast<time_t>(clamped.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(clamped.count() % 1'000'000'000);
  }
  const int ready = ppoll(for_input ? &terminal : nullptr, for_input ? 1 : 0,
                          timeout ? &limit : nullptr, &wait_mask_);
  return ready > 0 && (terminal.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace console
