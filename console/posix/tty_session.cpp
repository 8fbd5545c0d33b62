#include "console/posix/tty_session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace console {

namespace {

// Handlers only record; the program acts at its waiting points and after
// each line write.
volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t terminate_signal = 0;

void OnSignal(int signal_number) {
  switch (signal_number) {
    case SIGINT: break_requested = 1; break;
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: resumed = 1; break;
    case SIGWINCH: resized = 1; break;
    default: terminate_signal = signal_number; break;
  }
}

// The signals taken only while waiting.
constexpr std::array kRecordedSignals = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH,
                                         SIGTERM, SIGHUP,  SIGQUIT};
// Signals of a fault in the program itself: the terminal is given back at
// once, with async-signal-safe calls only, and the signal goes on.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a crash needs to give the terminal back, set while the modes are set.
int crash_fd = -1;
termios crash_modes{};
volatile sig_atomic_t crash_restore = 0;

// Undoes the terminal's own modes: lines wrap again, default colours.
constexpr std::string_view kLeaveSequence = "\x1b[?7h\x1b[0m";
// Lines are cut at the right edge, never wrapped.
constexpr std::string_view kEnterSequence = "\x1b[?7l";

void WriteQuietly(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void OnCrash(int signal_number) {
  if (crash_restore) {
    WriteQuietly(crash_fd, kLeaveSequence);
    tcsetattr(crash_fd, TCSANOW, &crash_modes);
  }
  raise(signal_number);  // the handler was reset: the default action follows
}

// Lets the signal's default action happen now, however it was handled or
// blocked; returns the action it had.
struct sigaction RaiseWithDefaultAction(int signal_number) {
  struct sigaction default_action {};
  struct sigaction previous {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, &previous);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  return previous;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool TtySession::BreakRequested() { return break_requested != 0; }

bool TtySession::Open(std::string& error) {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "no terminal to show the release screen on (" + Reason("/dev/tty") + ")";
    return false;
  }
  if (tcgetattr(fd_, &saved_modes_) != 0) {
    error = Reason("cannot read the terminal's modes");
    Restore();
    return false;
  }

  sigset_t recorded;
  sigemptyset(&recorded);
  for (const int signal_number : kRecordedSignals) sigaddset(&recorded, signal_number);
  sigprocmask(SIG_BLOCK, &recorded, &saved_mask_);
  wait_mask_ = saved_mask_;
  for (const int signal_number : kRecordedSignals) sigdelset(&wait_mask_, signal_number);
  struct sigaction record {};
  record.sa_handler = OnSignal;
  sigemptyset(&record.sa_mask);
  for (const int signal_number : kRecordedSignals) sigaction(signal_number, &record, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&crash.sa_mask);
  for (const int signal_number : kCrashSignals) sigaction(signal_number, &crash, nullptr);
  signals_set_ = true;

  show_modes_ = saved_modes_;
  // Every key reaches the program as typed: no echo, no line editing, no flow
  // control, carriage return kept; output goes out as written.
  show_modes_.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  show_modes_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  show_modes_.c_oflag &= static_cast<tcflag_t>(~OPOST);
  show_modes_.c_cc[VMIN] = 1;
  show_modes_.c_cc[VTIME] = 0;
  crash_fd = fd_;
  crash_modes = saved_modes_;
  if (tcsetattr(fd_, TCSANOW, &show_modes_) != 0) {
    error = Reason("cannot set the terminal's modes");
    Restore();
    return false;
  }
  modes_set_ = true;
  crash_restore = 1;
  WriteQuietly(fd_, kEnterSequence);
#ifdef __linux__
  // Paced lines wake on their deadline, not up to the default 50 us after it.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  return true;
}

void TtySession::Restore() {
  if (modes_set_) {
    crash_restore = 0;
    WriteQuietly(fd_, kLeaveSequence);
    // Also drops the keys typed and not read, so the shell never sees them.
    tcsetattr(fd_, TCSAFLUSH, &saved_modes_);
    modes_set_ = false;
  }
  if (signals_set_) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (const int signal_number : kRecordedSignals) sigaction(signal_number, &default_action, nullptr);
    for (const int signal_number : kCrashSignals) sigaction(signal_number, &default_action, nullptr);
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

// pselect sets the signal mask and waits in one step, on Linux and macOS
// alike, with a timeout in nanoseconds.
bool TtySession::Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input) {
  fd_set terminal;
  FD_ZERO(&terminal);
  if (for_input) FD_SET(fd_, &terminal);
  timespec limit{};
  if (timeout) {
    const auto clamped = std::max(*timeout, std::chrono::nanoseconds{0});
    limit.tv_sec = static_cast<time_t>(clamped.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(clamped.count() % 1'000'000'000);
  }
  const int ready = pselect(for_input ? fd_ + 1 : 0, for_input ? &terminal : nullptr, nullptr,
                            nullptr, timeout ? &limit : nullptr, &wait_mask_);
  // A wait on the terminal that fails for another reason than a signal is
  // reported as input: the read then says what became of the terminal.
  if (ready < 0) return for_input && errno != EINTR;
  return ready > 0 && FD_ISSET(fd_, &terminal);
}

SessionSignals TtySession::TakeSignals() {
  Wait(std::chrono::nanoseconds{0}, false);
  return RecordedSignals();
}

SessionSignals TtySession::RecordedSignals() {
  const SessionSignals recorded{stop_requested != 0, resumed != 0, resized != 0, terminate_signal};
  stop_requested = 0;
  resumed = 0;
  resized = 0;
  return recorded;
}

SessionSignals TtySession::Stop() {
  crash_restore = 0;
  WriteQuietly(fd_, kLeaveSequence);
  tcsetattr(fd_, TCSAFLUSH, &saved_modes_);

  const struct sigaction record = RaiseWithDefaultAction(SIGTSTP);
  // Stopped here until continued.
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  sigprocmask(SIG_BLOCK, &suspend, nullptr);
  sigaction(SIGTSTP, &record, nullptr);

  tcsetattr(fd_, TCSANOW, &show_modes_);
  crash_restore = 1;
  WriteQuietly(fd_, kEnterSequence);
  // Among them the continue signal that ended the stop.
  return TakeSignals();
}

void TtySession::EndBySignal(int signal_number) {
  Restore();
  RaiseWithDefaultAction(signal_number);
  _exit(128 + signal_number);  // a signal whose default is to be ignored
}

}  // namespace console
