// The session's one wait: for keys and for room to write alike, and for the
// self-pipe through which a signal's handler wakes it. Two kinds, one built:
// tty_wait_poll.cpp waits in ppoll; tty_wait_select.cpp in pselect, for
// macOS, whose poll takes no terminal devices (and for the tests, which
// build that wait on Linux too). CMake picks the file.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "console/microseconds.h"

namespace console {

// The clock of the waits' deadlines and of the pacing: monotonic.
inline Microseconds MonotonicNow() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::microseconds>(since_start).count()};
}

// What a wait found.
struct Readiness {
  bool input = false;      // the terminal has bytes to read, or has gone away
  bool output = false;     // the terminal has room for bytes
  bool signalled = false;  // a signal came: its record waits to be taken
};

// Waits until the terminal has input (if for_input), has room for output
// (if for_output), the wake descriptor has a byte, a signal comes or the
// timeout runs out (none: no limit).
Readiness WaitForTerminal(int terminal, int wake, std::optional<std::chrono::nanoseconds> timeout,
                          bool for_input, bool for_output);

// The timeout as a wait's limit; one already past leaves none.
inline timespec WaitLimit(std::chrono::nanoseconds timeout) {
  const auto clamped = std::max(timeout, std::chrono::nanoseconds{0});
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(clamped.count() / 1'000'000'000);
  limit.tv_nsec = static_cast<long>(clamped.count() % 1'000'000'000);
  return limit;
}

// What a wait that failed with this error reports: a signal, or else what it
// waited for, so that the read or the write says what became of the terminal.
inline Readiness FailedWait(int error, bool for_input, bool for_output) {
  if (error == EINTR) return {false, false, true};
  return {for_input, for_output, false};
}

}  // namespace console
