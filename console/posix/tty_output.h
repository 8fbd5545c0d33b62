// Writing to the terminal: one write call and the rule for what it did, the
// write that does not wait, both safe inside a signal handler, the write
// that waits for room, and whether the output may have stopped inside a
// sequence.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/posix/tty_input.h"

namespace console {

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

// Whether bytes written so far may have left the terminal inside a control
// sequence or a synchronized update: then giving it back first ends them.
// Async-signal-safe.
bool OutputUnsettled();
void SetOutputUnsettled(bool unsettled);

// How a write that waits for room ended.
enum class WriteOutcome {
  kWritten,       // all of it went out
  kWoken,         // a signal woke the wait: what is left is still to write
  kGivenUp,       // given up part way, as asked where the terminal takes nothing
  kTerminalGone,  // the terminal has gone away
  kFailed,        // another error
};
// Writes what is left of bytes to the terminal fd, waiting for room in the
// one wait, which the signals' wake-up descriptor `wake` ends too, and
// holding the keys that come meanwhile in `input`; bytes keeps what is left.
// give_up_when_full: the program is to end, and a terminal that takes
// nothing more does not hold that up. more_follows: the bytes are a piece of
// a longer update, and the terminal is left inside it until a later write
// finishes it.
WriteOutcome WriteWaitingForRoom(int fd, int wake, std::string_view& bytes, bool more_follows,
                                 bool give_up_when_full, HeldInput& input);
// The status a line write reports for the outcome (0: none).
std::uint8_t WriteStatus(WriteOutcome outcome);

}  // namespace console
