// The wait in ppoll, where poll takes terminal devices (Linux).
#include "console/posix/tty_wait.h"

#include <array>

#include <poll.h>

namespace console {

Readiness WaitForTerminal(int terminal, int wake, std::optional<std::chrono::nanoseconds> timeout,
                          bool for_input, bool for_output) {
  std::array<pollfd, 2> descriptors = {{
      {terminal, static_cast<short>((for_input ? POLLIN : 0) | (for_output ? POLLOUT : 0)), 0},
      {wake, POLLIN, 0},
  }};
  const timespec limit = WaitLimit(timeout.value_or(std::chrono::nanoseconds{0}));
  const int ready =
      ppoll(descriptors.data(), descriptors.size(), timeout ? &limit : nullptr, nullptr);
  if (ready < 0) return FailedWait(errno, for_input, for_output);
  // A terminal that has gone away reads as input and writes as room: the
  // read or the write then says what became of it.
  const short events = descriptors[0].revents;
  const bool gone = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return {for_input && ((events & POLLIN) != 0 || gone),
          for_output && ((events & POLLOUT) != 0 || gone),
          (descriptors[1].revents & POLLIN) != 0};
}

}  // namespace console
