#ifdef __APPLE__
// select takes descriptors past FD_SETSIZE when the caller sizes the sets.
#define _DARWIN_UNLIMITED_SELECT 1
#endif

#include "console/posix/tty_session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifndef TTY_WAIT_BY_SELECT
#include <poll.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace console {

namespace {

// Handlers only record, and wake the wait through the self-pipe; the program
// acts at its waiting points and after each line write.
volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t terminate_signal = 0;
int wake_fd = -1;

// What giving the terminal back needs, from a signal handler too: set while
// the show's modes are set.
int terminal_fd = -1;
termios saved_modes{};
volatile sig_atomic_t modes_set = 0;
volatile sig_atomic_t output_unsettled = 0;

// Undoes the terminal's own modes: lines wrap again, default colours.
constexpr std::string_view kLeaveSequence = "\x1b[?7h\x1b[0m";
// The same after output that may have stopped anywhere: a control sequence
// cut short is cancelled (CAN) and a synchronized update ended first.
constexpr std::string_view kSettleAndLeave = "\x18\x1b[?2026l\x1b[?7h\x1b[0m";
// Lines are cut at the right edge, never wrapped.
constexpr std::string_view kEnterSequence = "\x1b[?7l";

// Signals of a fault in the program itself: the terminal is given back at
// once, with async-signal-safe calls only, and the signal goes on.
constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Their handler's own stack, since a stack overflow leaves none to run on:
// room for the kernel's signal frame with the largest vector registers any
// machine saves in it, and the handler's few calls.
alignas(16) std::array<std::byte, 128 * 1024> fault_stack;

// Whether the default action of a signal ends the program; those that stop,
// continue or do nothing are left out, and SIGKILL, which no handler takes.
bool EndsByDefault(int signal_number) {
  switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
      return false;
    default:
      return true;
  }
}

// One past the highest signal number: NSIG where the C library shows its
// own names (macOS does by default); else past the last real-time signal.
int SignalCount() {
#ifdef NSIG
  return NSIG;
#else
  return SIGRTMAX + 1;
#endif
}

bool IsFault(int signal_number) {
  return std::find(kFaultSignals.begin(), kFaultSignals.end(), signal_number) !=
         kFaultSignals.end();
}

// Clears a record only once it has been seen set: a signal that comes between
// the look and the clear is then one the look already counted, never one lost.
bool TakeRecord(volatile sig_atomic_t& record) {
  if (record == 0) return false;
  record = 0;
  return true;
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGINT:
      break_requested = 1;
      break;
    case SIGTSTP:
      stop_requested = 1;
      break;
    case SIGCONT:
      resumed = 1;
      break;
    case SIGWINCH:
      resized = 1;
      break;
    default:
      terminate_signal = signal_number;
      break;
  }
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(wake_fd, &byte, 1);
  errno = saved_errno;
}

// Writes what the terminal takes now; whether it took all.
bool WriteNow(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(terminal_fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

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

// Gives the terminal back its modes, colours and line wrapping, and drops
// the keys nobody read if asked to. Async-signal-safe; does nothing the
// second time. Where the terminal has no room for the last bytes, the output
// it has not taken is dropped for them: the program is leaving, and a
// terminal left in the show's modes is worse than a picture cut short.
void GiveBackTerminal(bool leave_written, bool drop_input) {
  if (!modes_set) return;
  modes_set = 0;
  if (!leave_written && !WriteNow(output_unsettled ? kSettleAndLeave : kLeaveSequence)) {
    tcflush(terminal_fd, TCOFLUSH);
    WriteNow(kSettleAndLeave);
  }
  output_unsettled = 0;
  // Read before the modes change: in line mode an unfinished line cannot be read.
  if (drop_input) DropUnreadInput();
  tcsetattr(terminal_fd, TCSANOW, &saved_modes);
  if (drop_input) tcflush(terminal_fd, TCIFLUSH);
}

void OnFault(int signal_number) {
  GiveBackTerminal(false, true);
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
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  return previous;
}

bool SetFlags(int fd, int status_flags) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | status_flags) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool TtySession::BreakRequested() { return break_requested != 0; }

int TtySession::TerminateSignal() { return terminate_signal; }

void TtySession::DropInput() { DropUnreadInput(); }

bool TtySession::EndRequested() { return break_requested != 0 || terminate_signal != 0; }

void TtySession::SetOutputUnsettled(bool unsettled) { output_unsettled = unsettled ? 1 : 0; }

bool TtySession::Open(std::string& error) {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    error = "no terminal to show the release screen on (" + Reason("/dev/tty") + ")";
    return false;
  }
  terminal_fd = fd_;
  if (tcgetattr(fd_, &saved_modes) != 0) {
    error = Reason("cannot read the terminal's modes");
    Restore();
    return false;
  }
  std::array<int, 2> wake{};
  if (pipe(wake.data()) != 0 || !SetFlags(wake[0], O_NONBLOCK) || !SetFlags(wake[1], O_NONBLOCK)) {
    error = Reason("cannot make the signals' pipe");
    if (wake[0] > 0) close(wake[0]);
    if (wake[1] > 0) close(wake[1]);
    Restore();
    return false;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  wake_fd = wake_write_;
#ifdef TTY_WAIT_BY_SELECT
  const std::size_t sets = static_cast<std::size_t>(std::max(fd_, wake_read_)) / FD_SETSIZE + 1;
  read_sets_.resize(sets);
  write_sets_.resize(sets);
#endif

  // Every signal whose default action ends the program gives the terminal
  // back first; a signal ignored at start stays ignored.
  struct sigaction record {};
  record.sa_handler = OnSignal;
  record.sa_flags = SA_RESTART;
  sigemptyset(&record.sa_mask);
  stack_t own_stack{};
  own_stack.ss_sp = fault_stack.data();
  own_stack.ss_size = fault_stack.size();
  const bool on_own_stack = sigaltstack(&own_stack, nullptr) == 0;
  struct sigaction fault {};
  fault.sa_handler = OnFault;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER | (on_own_stack ? SA_ONSTACK : 0);
  sigemptyset(&fault.sa_mask);
  sigset_t answered;
  sigemptyset(&answered);
  for (int signal_number = 1; signal_number < SignalCount(); ++signal_number) {
    if (signal_number != SIGTSTP && signal_number != SIGCONT && signal_number != SIGWINCH &&
        !EndsByDefault(signal_number)) {
      continue;
    }
    struct sigaction previous {};
    const struct sigaction& action = IsFault(signal_number) ? fault : record;
    // Fails for the signals the C library keeps for itself.
    if (sigaction(signal_number, &action, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) {
      sigaction(signal_number, &previous, nullptr);
      continue;
    }
    sigaddset(&answered, signal_number);
  }
  // A signal blocked by whoever started the program would never be answered.
  sigprocmask(SIG_UNBLOCK, &answered, nullptr);
  hang_up_ends_ = sigismember(&answered, SIGHUP) == 1 && getsid(0) == getpid();

  show_modes_ = saved_modes;
  // Every key reaches the program as typed: no echo, no line editing, no flow
  // control, carriage return kept; output goes out as written.
  show_modes_.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  show_modes_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  show_modes_.c_oflag &= static_cast<tcflag_t>(~OPOST);
  show_modes_.c_cc[VMIN] = 1;
  show_modes_.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &show_modes_) != 0) {
    error = Reason("cannot set the terminal's modes");
    Restore();
    return false;
  }
  modes_set = 1;
  WriteWaiting(kEnterSequence);
#ifdef __linux__
  // Paced lines wake on their deadline, not up to the default 50 us after it.
  prctl(PR_SET_TIMERSLACK, 1UL);
#endif
  return true;
}

bool TtySession::WriteWaiting(std::string_view bytes) {
  output_unsettled = 1;
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN || EndRequested()) return false;
    Wait(std::nullopt, false, true);
  }
  output_unsettled = 0;
  return true;
}

void TtySession::Restore() {
  if (modes_set) {
    const bool leave_written = !output_unsettled && !EndRequested() && WriteWaiting(kLeaveSequence);
    GiveBackTerminal(leave_written, true);
  }
  wake_fd = -1;
  for (int* fd : {&wake_read_, &wake_write_, &fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  terminal_fd = -1;
}

std::optional<std::pair<int, int>> TtySession::Size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

Readiness TtySession::Wait(std::optional<std::chrono::nanoseconds> timeout, bool for_input,
                           bool for_output) {
  timespec limit{};
  if (timeout) {
    const auto clamped = std::max(*timeout, std::chrono::nanoseconds{0});
    limit.tv_sec = static_cast<time_t>(clamped.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(clamped.count() % 1'000'000'000);
  }
  Readiness readiness;
  bool woken = false;
#ifdef TTY_WAIT_BY_SELECT
  for (std::vector<fd_set>* sets : {&read_sets_, &write_sets_}) {
    for (fd_set& set : *sets) FD_ZERO(&set);
  }
  const auto add = [](std::vector<fd_set>& sets, int fd) {
    FD_SET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]);
  };
  const auto has = [](const std::vector<fd_set>& sets, int fd) {
    return FD_ISSET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]) != 0;
  };
  if (for_input) add(read_sets_, fd_);
  if (for_output) add(write_sets_, fd_);
  add(read_sets_, wake_read_);
  // select has a terminal that has gone away ready for reading: the read
  // then says what became of it.
  const int ready = pselect(std::max(fd_, wake_read_) + 1, read_sets_.data(), write_sets_.data(),
                            nullptr, timeout ? &limit : nullptr, nullptr);
  if (ready > 0) {
    readiness.input = for_input && has(read_sets_, fd_);
    readiness.output = for_output && has(write_sets_, fd_);
    woken = has(read_sets_, wake_read_);
  }
#else
  std::array<pollfd, 2> descriptors = {{
      {fd_, static_cast<short>((for_input ? POLLIN : 0) | (for_output ? POLLOUT : 0)), 0},
      {wake_read_, POLLIN, 0},
  }};
  const int ready =
      ppoll(descriptors.data(), descriptors.size(), timeout ? &limit : nullptr, nullptr);
  if (ready > 0) {
    // A terminal that has gone away reads as input and writes as room: the
    // read or the write then says what became of it.
    const short events = descriptors[0].revents;
    const bool gone = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    readiness.input = for_input && ((events & POLLIN) != 0 || gone);
    readiness.output = for_output && ((events & POLLOUT) != 0 || gone);
    woken = (descriptors[1].revents & POLLIN) != 0;
  }
#endif
  if (ready < 0) {
    // A wait that fails for another reason than a signal is reported as
    // input: the read then says what became of the terminal.
    if (errno == EINTR) {
      readiness.signalled = true;
    } else {
      readiness.input = for_input;
      readiness.output = for_output;
    }
  }
  if (woken) {
    std::array<char, 64> bytes;
    while (read(wake_read_, bytes.data(), bytes.size()) > 0) {
    }
    readiness.signalled = true;
  }
  return readiness;
}

bool TtySession::SignalsRecorded() {
  return stop_requested != 0 || resumed != 0 || resized != 0 || terminate_signal != 0;
}

SessionSignals TtySession::TakeSignals() {
  return {TakeRecord(stop_requested), TakeRecord(resumed), TakeRecord(resized), terminate_signal};
}

SessionSignals TtySession::Stop() {
  // The keys typed ahead stay queued: no flush here. (The suspend key itself
  // may have had the kernel drop the keys before it, as the terminal's
  // settings say.)
  const bool leave_written = !EndRequested() && WriteWaiting(kLeaveSequence);
  GiveBackTerminal(leave_written, false);

  const struct sigaction record = RaiseWithDefaultAction(SIGTSTP);
  // Stopped here until continued.
  sigaction(SIGTSTP, &record, nullptr);

  tcsetattr(fd_, TCSANOW, &show_modes_);
  modes_set = 1;
  WriteWaiting(kEnterSequence);
  // Among them the continue signal that ended the stop.
  return TakeSignals();
}

void TtySession::EndAsHungUp() {
  // The kernel's signal may come a moment after the terminal reads as gone.
  if (hang_up_ends_) EndBySignal(SIGHUP);
}

void TtySession::EndBySignal(int signal_number) {
  Restore();
  RaiseWithDefaultAction(signal_number);
  _exit(128 + signal_number);  // a signal whose default is to be ignored
}

}  // namespace console
