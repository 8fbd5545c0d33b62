#include "bench/pty_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Any key ends a key pause; a space is one byte on every terminal.
constexpr char kKey = ' ';

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

timespec Timespec(Clock::duration duration) {
  const auto nanoseconds =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
  return {static_cast<time_t>(nanoseconds / 1'000'000'000),
          static_cast<long>(nanoseconds % 1'000'000'000)};
}

// False at the end of the file or when it is gone; EIO from a master side
// means the program has closed its terminal.
bool ReadInto(int fd, std::string& into, std::size_t& count) {
  std::array<char, 1 << 16> buffer;
  const ssize_t read_count = read(fd, buffer.data(), buffer.size());
  if (read_count < 0) {
    count = 0;
    return errno == EINTR || errno == EAGAIN;
  }
  count = static_cast<std::size_t>(read_count);
  into.append(buffer.data(), count);
  return read_count > 0;
}

// The CPU time the process has had: the first field of its schedstat.
std::chrono::nanoseconds CpuTimeOf(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  std::int64_t nanoseconds = 0;
  schedstat >> nanoseconds;
  return std::chrono::nanoseconds(nanoseconds);
}

// The process's resident high-water mark, VmHWM of its status, in KiB.
std::size_t ResidentPeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

}  // namespace

Clock::time_point PtyRun::ArrivalOf(std::size_t offset) const {
  const auto read = std::upper_bound(
      reads.begin(), reads.end(), offset,
      [](std::size_t wanted, const Received& received) { return wanted < received.end; });
  return read == reads.end() ? Clock::time_point::max() : read->at;
}

std::vector<std::size_t> PtyRun::LineEnds() const {
  std::vector<std::size_t> ends;
  for (std::size_t at = output.find(kLineEnd); at != std::string::npos;
       at = output.find(kLineEnd, at + kLineEnd.size())) {
    ends.push_back(at + kLineEnd.size());
  }
  return ends;
}

PtyRun RunOnPty(const PtyRunSetup& setup) {
  // Everything the child needs is made before the fork: after it, the child
  // only redirects its standard error and executes the program.
  std::string path = setup.path;
  std::string term = "TERM=xterm-256color";
  std::array<char*, 2> arguments = {path.data(), nullptr};
  std::array<char*, 2> environment = {term.data(), nullptr};
  winsize size{};
  size.ws_col = static_cast<unsigned short>(kScreenColumns);
  size.ws_row = static_cast<unsigned short>(kScreenRows);

  std::array<int, 2> error_pipe{};
  if (pipe2(error_pipe.data(), O_CLOEXEC) != 0) Fail("pipe2");
  PtyRun run;
  int master = -1;
  run.start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    const int error = errno;
    close(error_pipe[0]);
    close(error_pipe[1]);
    errno = error;
    Fail("forkpty");
  }
  if (pid == 0) {
    dup2(error_pipe[1], STDERR_FILENO);
    execve(arguments[0], arguments.data(), environment.data());
    _exit(127);
  }
  close(error_pipe[1]);

  std::size_t line_ends = 0;
  std::size_t scanned = 0;  // line ends are counted up to here
  bool terminal_open = true;
  bool error_open = true;
  Clock::time_point last_output = run.start;
  const Clock::time_point limit = run.start + setup.limit;
  while (terminal_open || error_open) {
    const Clock::time_point now = Clock::now();
    if (now >= limit) {
      kill(pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    // A key is typed once its pause is on the screen and the screen has been quiet.
    std::optional<Clock::time_point> key_due;
    if (terminal_open && run.keys_typed < kKeyPauses &&
        line_ends >= setup.lines_before_key[run.keys_typed]) {
      key_due = last_output + setup.quiet;
    }
    if (key_due && now >= *key_due) {
      run.cpu_before_key[run.keys_typed] = CpuTimeOf(pid);
      run.resident_kib_before_key[run.keys_typed] = ResidentPeakOf(pid);
      run.keys_sent[run.keys_typed++] = Clock::now();
      if (write(master, &kKey, 1) != 1) Fail("write to the terminal");
      continue;
    }
    std::array<pollfd, 2> fds = {{{terminal_open ? master : -1, POLLIN, 0},
                                  {error_open ? error_pipe[0] : -1, POLLIN, 0}}};
    const timespec timeout = Timespec((key_due ? std::min(*key_due, limit) : limit) - now);
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      Fail("ppoll");
    }
    if (fds[0].revents != 0) {
      const Clock::time_point at = Clock::now();
      std::size_t count = 0;
      terminal_open = ReadInto(master, run.output, count);
      if (count > 0) {
        run.reads.push_back({at, run.output.size()});
        last_output = at;
        for (std::size_t end = run.output.find(kLineEnd, scanned); end != std::string::npos;
             end = run.output.find(kLineEnd, scanned)) {
          ++line_ends;
          scanned = end + kLineEnd.size();
        }
        // A '\r' at the very end may pair with the next read's '\n'.
        scanned = std::max(scanned, run.output.size() - 1);
      }
    }
    if (fds[1].revents != 0) {
      std::size_t count = 0;
      error_open = ReadInto(error_pipe[0], run.standard_error, count);
    }
  }
  close(master);
  close(error_pipe[0]);
  if (wait4(pid, &run.wait_status, 0, &run.usage) < 0) Fail("wait4");
  return run;
}

}  // namespace bench
