#include "console/posix/tty_output.h"

#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

#include "console/exit_status.h"
#include "console/posix/tty_wait.h"

namespace console {

namespace {

// Set from a write's start until it is done; a signal handler reads it.
volatile sig_atomic_t unsettled = 0;
// A write was given up part way: the terminal may be left anywhere in it.
bool output_cut = false;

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

bool OutputUnsettled() { return unsettled != 0; }

void SetOutputUnsettled(bool is_unsettled) { unsettled = is_unsettled ? 1 : 0; }

WriteOutcome WriteWaitingForRoom(int fd, int wake, std::string_view& bytes, bool more_follows,
                                 bool give_up_when_full, HeldInput& input) {
  unsettled = 1;
  while (!bytes.empty()) {
    switch (WriteSome(fd, bytes)) {
      case WriteStep::kWent:
        break;
      case WriteStep::kFull:
        if (give_up_when_full) {
          output_cut = true;
          return WriteOutcome::kGivenUp;
        }
        if (const Readiness ready = WaitForTerminal(fd, wake, std::nullopt, true, true);
            ready.signalled) {
          return WriteOutcome::kWoken;
        } else if (ready.input) {
          // The keys typed meanwhile are held, so the kernel's queue never fills.
          input.Hold(fd);
        }
        break;
      case WriteStep::kGone:
        return WriteOutcome::kTerminalGone;
      case WriteStep::kFailed:
        return WriteOutcome::kFailed;
    }
  }
  unsettled = more_follows || output_cut ? 1 : 0;
  return WriteOutcome::kWritten;
}

std::uint8_t WriteStatus(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::kWritten:
    case WriteOutcome::kWoken:
    case WriteOutcome::kGivenUp:
      return 0;
    case WriteOutcome::kTerminalGone:
      return kConsoleGone;
    case WriteOutcome::kFailed:
      break;
  }
  return kWriteFailed;
}

}  // namespace console
