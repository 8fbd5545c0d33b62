// The wait in pselect, for macOS, whose poll takes no terminal devices.
#ifdef __APPLE__
// select takes descriptors past FD_SETSIZE when the caller sizes the sets.
#define _DARWIN_UNLIMITED_SELECT 1
#endif

#include "console/posix/tty_wait.h"

#include <algorithm>
#include <cstddef>

namespace console {

namespace {

void Add(std::vector<fd_set>& sets, int fd) {
  FD_SET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]);
}

bool Has(const std::vector<fd_set>& sets, int fd) {
  return FD_ISSET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]) != 0;
}

}  // namespace

Readiness TerminalWait::Wait(int terminal, int wake, std::optional<std::chrono::nanoseconds> timeout,
                             bool for_input, bool for_output) {
  const int highest = std::max(terminal, wake);
  const std::size_t sets = static_cast<std::size_t>(highest) / FD_SETSIZE + 1;
  read_sets_.resize(sets);
  write_sets_.resize(sets);
  for (std::vector<fd_set>* each : {&read_sets_, &write_sets_}) {
    for (fd_set& set : *each) FD_ZERO(&set);
  }
  if (for_input) Add(read_sets_, terminal);
  if (for_output) Add(write_sets_, terminal);
  Add(read_sets_, wake);
  const timespec limit = WaitLimit(timeout.value_or(std::chrono::nanoseconds{0}));
  const int ready = pselect(highest + 1, read_sets_.data(), write_sets_.data(), nullptr,
                            timeout ? &limit : nullptr, nullptr);
  if (ready < 0) return FailedWait(errno, for_input, for_output);
  // select has a terminal that has gone away ready for reading: the read
  // then says what became of it.
  return {for_input && Has(read_sets_, terminal), for_output && Has(write_sets_, terminal),
          Has(read_sets_, wake)};
}

}  // namespace console
