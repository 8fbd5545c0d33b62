// One run of a program on a pseudo-terminal of its own, played as a reader
// would: everything it writes is read at once and timestamped, and a key is
// typed at each key pause once the screen has been quiet for a while.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/show_model.h"

namespace bench {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the program's own

// What one read from the terminal's master side brought.
struct Received {
  Clock::time_point at;  // just before the read; the bytes were there by then
  std::size_t end;       // offset in the output just past them
};

struct PtyRun {
  Clock::time_point start;  // just before the program was forked
  std::string output;       // every byte the program sent to the terminal
  std::vector<Received> reads;
  std::array<Clock::time_point, kKeyPauses> keys_sent{};  // just before each key was written
  std::size_t keys_typed = 0;
  // The program's CPU time so far and its own resident high-water mark
  // (since exec), read from /proc while it waits at each key pause.
  std::array<std::chrono::nanoseconds, kKeyPauses> cpu_before_key{};
  std::array<std::size_t, kKeyPauses> resident_kib_before_key{};
  std::string standard_error;  // what the program wrote there (a pipe, not the terminal)
  bool timed_out = false;
  int wait_status = 0;
  rusage usage{};

  // When the byte at `offset` reached the terminal.
  Clock::time_point ArrivalOf(std::size_t offset) const;
  // The offsets just past each "\r\n" of the output.
  std::vector<std::size_t> LineEnds() const;
};

struct PtyRunSetup {
  std::string path;
  // Line ends the screen shows at each key pause before its key is typed.
  std::array<std::size_t, kKeyPauses> lines_before_key{};
  // The quiet that tells a reader the screen waits for a key.
  std::chrono::milliseconds quiet{300};
  // A run that takes longer is killed.
  std::chrono::seconds limit{30};
};

// Runs the program with TERM=xterm-256color and nothing else in its
// environment, on an 80x25 terminal, to its end. Throws std::system_error
// when the terminal or the process cannot be set up.
PtyRun RunOnPty(const PtyRunSetup& setup);

}  // namespace bench
