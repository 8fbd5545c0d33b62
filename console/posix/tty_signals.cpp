#include "console/posix/tty_signals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "console/posix/tty_modes.h"

namespace console {

namespace {

// What the handlers record, and the pipe's end they write to.
volatile sig_atomic_t break_requested = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t terminate_signal = 0;
int wake_write_fd = -1;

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
      // Before the program writes again: from the background this holds it
      // stopped (SIGTTOU) until it is in the foreground again; a program
      // asked to end leaves the terminal to the shell.
      if (terminate_signal == 0) SetShowModesAgain();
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
  [[maybe_unused]] const ssize_t written = write(wake_write_fd, &byte, 1);
  errno = saved_errno;
}

void OnFault(int signal_number) {
  GiveBackTerminal(false, true);
  raise(signal_number);  // the handler was reset: the default action follows
}

bool SetFlags(int fd, int status_flags) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | status_flags) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

bool SignalPipe::Open(std::string& error) {
  std::array<int, 2> pipe_ends{};
  if (pipe(pipe_ends.data()) != 0 || !SetFlags(pipe_ends[0], O_NONBLOCK) ||
      !SetFlags(pipe_ends[1], O_NONBLOCK)) {
    error = std::string("cannot make the signals' pipe: ") + std::strerror(errno);
    if (pipe_ends[0] > 0) close(pipe_ends[0]);
    if (pipe_ends[1] > 0) close(pipe_ends[1]);
    return false;
  }
  read_end_ = pipe_ends[0];
  wake_write_fd = pipe_ends[1];

  struct sigaction record {};
  record.sa_handler = OnSignal;
  // No SA_RESTART: a call that the kernel holds stopped in the background
  // (setting the modes raises SIGTTOU) returns once a signal comes with the
  // continue, so a signal to end is answered then, and not by another stop.
  record.sa_flags = 0;
  sigemptyset(&record.sa_mask);
  stack_t own_stack{};
  own_stack.ss_sp = fault_stack.data();
  own_stack.ss_size = fault_stack.size();
  const bool on_own_stack = sigaltstack(&own_stack, nullptr) == 0;
  struct sigaction fault {};
  fault.sa_handler = OnFault;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER | (on_own_stack ? SA_ONSTACK : 0);
  sigemptyset(&fault.sa_mask);
  sigemptyset(&answered_);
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
    sigaddset(&answered_, signal_number);
  }
  sigprocmask(SIG_UNBLOCK, &answered_, nullptr);
  return true;
}

void SignalPipe::Close() {
  const int write_end = wake_write_fd;
  wake_write_fd = -1;
  for (const int fd : {read_end_, write_end}) {
    if (fd >= 0) close(fd);
  }
  read_end_ = -1;
}

void SignalPipe::Drain() {
  std::array<char, 64> bytes;
  while (read(read_end_, bytes.data(), bytes.size()) > 0) {
  }
}

SessionSignals SignalPipe::Take() {
  return {TakeRecord(stop_requested), TakeRecord(resumed), TakeRecord(resized), terminate_signal};
}

bool SignalPipe::Recorded() const {
  return stop_requested != 0 || resumed != 0 || resized != 0 || terminate_signal != 0;
}

bool SignalPipe::BreakRequested() const { return break_requested != 0; }

int SignalPipe::TerminateSignal() const { return terminate_signal; }

bool SignalPipe::EndRequested() const { return break_requested != 0 || terminate_signal != 0; }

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

}  // namespace console
