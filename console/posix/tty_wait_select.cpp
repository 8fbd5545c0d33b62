// The wait in pselect, for macOS, whose poll takes no terminal devices.
#ifdef __APPLE__
// select takes descriptors past FD_SETSIZE when the caller sizes the sets.
#define _DARWIN_UNLIMITED_SELECT 1
#endif

#include "console/posix/tty_wait.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <sys/select.h>

namespace console {

namespace {

// The descriptor sets of select, as many fd_sets in a row as the
// descriptors' numbers need: a descriptor past FD_SETSIZE has its bit in a
// later one. Kept for the next wait: the program has the one.
std::vector<fd_set> read_sets;
std::vector<fd_set> write_sets;

void Add(std::vector<fd_set>& sets, int fd) {
  FD_SET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]);
}

bool Has(const std::vector<fd_set>& sets, int fd) {
  return FD_ISSET(fd % FD_SETSIZE, &sets[static_cast<std::size_t>(fd / FD_SETSIZE)]) != 0;
}

}  // namespace

Readiness WaitForTerminal(int terminal, int wake, std::optional<std::chrono::nanoseconds> timeout,
                          bool for_input, bool for_output) {
  const int highest = std::max(terminal, wake);
  const std::size_t sets = static_cast<std::size_t>(highest) / FD_SETSIZE + 1;
  read_sets.resize(sets);
  write_sets.resize(sets);
  for (std::vector<fd_set>* each : {&read_sets, &write_sets}) {
    for (fd_set& set : *each) FD_ZERO(&set);
  }
  if (for_input) Add(read_sets, terminal);
  if (for_output) Add(write_sets, terminal);
  Add(read_sets, wake);
  const timespec limit = WaitLimit(timeout.value_or(std::chrono::nanoseconds{0}));
  const int ready = pselect(highest + 1, read_sets.data(), write_sets.data(), nullptr,
                            timeout ? &limit : nullptr, nullptr);
  if (ready < 0) return FailedWait(errno, for_input, for_output);
  // select has a terminal that has gone away ready for reading: the read
  // then says what became of it.
  return {for_input && Has(read_sets, terminal), for_output && Has(write_sets, terminal),
          Has(read_sets, wake)};
}

}  // namespace console
