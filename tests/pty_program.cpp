#include "tests/pty_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pty_test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int Checked(int result, const char* what) {
  if (result < 0) Fail(what);
  return result;
}

void SetNonBlocking(int fd) {
  const int flags = Checked(fcntl(fd, F_GETFL), "fcntl");
  Checked(fcntl(fd, F_SETFL, flags | O_NONBLOCK), "fcntl");
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A descriptor that becomes readable when the process ends.
int ProcessFd(pid_t pid) {
  return Checked(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), "pidfd_open");
}

// The time left to the deadline in whole milliseconds, rounded up so that a
// wait never ends just short of it.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

ExitStatus Decode(int wait_status) {
  return WIFSIGNALED(wait_status) ? ExitStatus::KilledBy(WTERMSIG(wait_status))
                                  : ExitStatus::Exited(WEXITSTATUS(wait_status));
}

// Reads all that fd has now into text; false once it has nothing more to
// give (end of file, or an error such as a hung-up terminal's).
bool ReadAvailable(int fd, std::string& text) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && errno == EAGAIN;
  }
}

// The argument and environment vectors for execve, made before fork: the
// child of a threaded test may not allocate.
struct ExecArguments {
  ExecArguments(const std::string& path, const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments = {})
      : argv{const_cast<char*>(path.c_str())} {
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// In a child between fork and exec, so only async-signal-safe calls: starts
// the program with every signal at its default and none blocked, as a
// terminal or a shell starts a program.
[[noreturn]] void ExecProgram(const ExecArguments& arguments, int standard_output,
                              int descriptors_in_use = 0, std::size_t stack_limit = 0) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      sigaction(signal_number, &default_action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A program that a test ends by a crash signal leaves no core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (standard_output >= 0) dup2(standard_output, STDOUT_FILENO);
  if (descriptors_in_use > 0) {
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = descriptors.rlim_max;
    setrlimit(RLIMIT_NOFILE, &descriptors);
    const int nothing = open("/dev/null", O_RDONLY);
    for (int fd = nothing + 1; fd < descriptors_in_use; ++fd) dup2(nothing, fd);
  }
  if (stack_limit > 0) {
    const rlimit stack{stack_limit, stack_limit};
    setrlimit(RLIMIT_STACK, &stack);
  }
  execve(arguments.argv[0], arguments.argv.data(), arguments.envp.data());
  _exit(127);
}

// In the child: closes every descriptor but the standard three and the
// ones to keep (-1 for none). A process that does not exec would otherwise
// hold the terminals of tests running beside it, and keep them from hanging up.
void CloseAllBut(std::array<int, 3> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned int next = 3;
  for (const int fd : keep) {
    if (fd < static_cast<int>(next)) continue;
    if (fd > static_cast<int>(next)) close_range(next, static_cast<unsigned int>(fd) - 1, 0);
    next = static_cast<unsigned int>(fd) + 1;
  }
  close_range(next, ~0U, 0);
}

// In the child: a new session with the terminal as its controlling terminal
// and as standard input, output and error.
void TakeTerminal(int terminal) {
  setsid();
  ioctl(terminal, TIOCSCTTY, 0);
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
}

// In the child: a job-control shell's part. It starts the program in a
// process group of its own, gives it the terminal and reports its pid, then
// its wait status at each stop and at its end. While the program is stopped
// the shell takes the terminal back, and on a byte from `resume` gives it
// to the program again and continues it. Like an interactive shell it
// ignores the terminal's job-control signals, and it outlives a hang-up to report.
[[noreturn]] void RunAsForegroundJob(const ExecArguments& arguments, int standard_output,
                                     int report, int resume) {
  for (const int signal_number : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT, SIGHUP}) {
    signal(signal_number, SIG_IGN);
  }
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    // Also here, not only in the shell, so that the program never runs
    // before it has the terminal.
    tcsetpgrp(STDIN_FILENO, getpid());
    ExecProgram(arguments, standard_output);
  }
  if (program < 0) _exit(127);
  setpgid(program, program);
  tcsetpgrp(STDIN_FILENO, program);
  [[maybe_unused]] ssize_t written = write(report, &program, sizeof program);
  for (;;) {
    int wait_status = 0;
    while (waitpid(program, &wait_status, WUNTRACED) < 0 && errno == EINTR) {
    }
    written = write(report, &wait_status, sizeof wait_status);
    if (!WIFSTOPPED(wait_status)) _exit(0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    char request = 0;
    ssize_t received = 0;
    while ((received = read(resume, &request, 1)) < 0 && errno == EINTR) {
    }
    // The test has gone: its clean-up ends the program.
    if (received != 1) _exit(0);
    // The terminal first, so that the program finds itself in the foreground.
    tcsetpgrp(STDIN_FILENO, program);
    kill(-program, SIGCONT);
  }
}

}  // namespace

bool CanLeaveDescriptorsOpen(int descriptors_in_use) {
  rlimit descriptors{};
  // Room for the program's own few past them.
  return getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
         (descriptors.rlim_max == RLIM_INFINITY ||
          descriptors.rlim_max >= static_cast<rlim_t>(descriptors_in_use) + 64);
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  return out << (status.killed ? "killed by signal " : "exit status ") << status.value;
}

PtyProgram::PtyProgram(const ProgramSetup& setup, OutputSink sink)
    : sink_(std::move(sink)), placement_(setup.placement), last_output_(Clock::now()) {
  try {
    master_ = Checked(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    Checked(grantpt(master_), "grantpt");
    Checked(unlockpt(master_), "unlockpt");
    std::array<char, 128> slave_name{};
    if (ptsname_r(master_, slave_name.data(), slave_name.size()) != 0) Fail("ptsname_r");
    terminal_ = Checked(open(slave_name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open pty slave");
    Resize(setup.size);
    if (setup.adjust_modes) {
      termios modes = Modes();
      setup.adjust_modes(modes);
      Checked(tcsetattr(terminal_, TCSANOW, &modes), "tcsetattr");
    }
    modes_at_start_ = Modes();
    SetNonBlocking(master_);

    std::array<int, 2> output{-1, -1};
    if (setup.standard_output_to_pipe) {
      Checked(pipe2(output.data(), O_CLOEXEC), "pipe2");
      output_pipe_ = output[0];
      SetNonBlocking(output_pipe_);
    }
    std::array<int, 2> report{-1, -1};
    std::array<int, 2> resume{-1, -1};
    if (placement_ == Placement::kForegroundJob) {
      Checked(pipe2(report.data(), O_CLOEXEC), "pipe2");
      report_pipe_ = report[0];
      Checked(pipe2(resume.data(), O_CLOEXEC), "pipe2");
      resume_pipe_ = resume[1];
    }
    const ExecArguments arguments(setup.path, setup.environment, setup.arguments);

    child_ = Checked(fork(), "fork");
    if (child_ == 0) {
      TakeTerminal(terminal_);
      CloseAllBut({output[1], report[1], resume[0]});
      if (placement_ == Placement::kForegroundJob) {
        RunAsForegroundJob(arguments, output[1], report[1], resume[0]);
      }
      ExecProgram(arguments, output[1], setup.descriptors_in_use, setup.stack_limit);
    }
    CloseIfOpen(output[1]);
    CloseIfOpen(report[1]);
    CloseIfOpen(resume[0]);
    child_ended_ = ProcessFd(child_);

    program_ = child_;
    if (placement_ == Placement::kForegroundJob) {
      pollfd ready{report_pipe_, POLLIN, 0};
      if (Checked(poll(&ready, 1, 5000), "poll") == 0 ||
          read(report_pipe_, &program_, sizeof program_) != sizeof program_) {
        errno = ETIMEDOUT;
        Fail("the job's shell did not report the program's pid");
      }
      SetNonBlocking(report_pipe_);
    }
  } catch (...) {
    Release();
    throw;
  }
}

PtyProgram::~PtyProgram() { Release(); }

void PtyProgram::Release() {
  if (child_ > 0 && !status_) {
    CheckEnded();
    if (!status_) {
      if (program_ > 0 && program_ != child_) kill(program_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  CloseIfOpen(child_ended_);
  CloseIfOpen(report_pipe_);
  CloseIfOpen(resume_pipe_);
  CloseIfOpen(output_pipe_);
  CloseIfOpen(terminal_);
  CloseIfOpen(master_);
}

bool PtyProgram::Pump(Timeout timeout) {
  std::array<pollfd, 4> watched{};
  std::size_t count = 0;
  for (const int fd : {master_, output_pipe_, report_pipe_, child_ended_}) {
    if (fd >= 0) watched[count++] = {fd, POLLIN, 0};
  }
  const int ready = poll(watched.data(), count, static_cast<int>(timeout.count()));
  if (ready < 0 && errno != EINTR) Fail("poll");
  bool received = false;
  for (std::size_t i = 0; ready > 0 && i < count; ++i) {
    if (watched[i].revents == 0) continue;
    if (watched[i].fd == master_) {
      std::string bytes;
      const bool open = ReadAvailable(master_, bytes);
      if (!bytes.empty()) {
        received = true;
        last_output_ = Clock::now();
        sink_(bytes);
      }
      if (!open) CloseIfOpen(master_);
    } else if (watched[i].fd == output_pipe_) {
      if (!ReadAvailable(output_pipe_, standard_output_)) CloseIfOpen(output_pipe_);
    } else if (watched[i].fd == report_pipe_) {
      ReadReports();
    } else {
      CheckEnded();
    }
  }
  return received;
}

void PtyProgram::ReadReports() {
  for (;;) {
    int wait_status = 0;
    // The shell writes each status whole, and a pipe keeps such writes whole.
    const ssize_t count = read(report_pipe_, &wait_status, sizeof wait_status);
    if (count == sizeof wait_status) {
      if (WIFSTOPPED(wait_status)) {
        stopped_ = true;
      } else {
        reported_end_ = wait_status;
      }
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) CloseIfOpen(report_pipe_);  // the shell has ended
    return;
  }
}

void PtyProgram::CheckEnded() {
  if (status_ || child_ <= 0) return;
  int wait_status = 0;
  if (waitpid(child_, &wait_status, WNOHANG) != child_) return;
  CloseIfOpen(child_ended_);
  if (placement_ == Placement::kSessionLeader) {
    status_ = Decode(wait_status);
    return;
  }
  // The shell wrote the program's status before it ended; a shell that
  // could not stands for its job.
  if (report_pipe_ >= 0) ReadReports();
  status_ = Decode(reported_end_.value_or(wait_status));
}

bool PtyProgram::WaitUntil(const std::function<bool()>& condition, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    // Once the program has ended and all its output is in, nothing changes.
    if (status_) {
      while (Pump(Timeout{0})) {
      }
      return condition();
    }
    if (Clock::now() >= deadline) return false;
    Pump(Timeout{MillisecondsUntil(deadline)});
  }
  return true;
}

bool PtyProgram::PollUntil(const std::function<bool()>& condition, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    Pump(std::min(Timeout{5}, Timeout{MillisecondsUntil(deadline)}));
  }
  return true;
}

bool PtyProgram::PollWithoutReading(const std::function<bool()>& condition, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::min(Timeout{5}, Timeout{MillisecondsUntil(deadline)}));
  }
  return true;
}

bool PtyProgram::WaitForQuiet(Timeout quiet, Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto quiet_from = last_output_ + quiet;
    const auto now = Clock::now();
    if (now >= quiet_from) return true;
    if (now >= deadline) return false;
    Pump(Timeout{MillisecondsUntil(std::min(quiet_from, deadline))});
  }
}

std::optional<ExitStatus> PtyProgram::WaitForExit(Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  for (CheckEnded(); !status_; CheckEnded()) {
    if (Clock::now() >= deadline) return std::nullopt;
    Pump(Timeout{MillisecondsUntil(deadline)});
  }
  // What the program wrote before it ended may still be on its way.
  while (Pump(Timeout{0})) {
  }
  return status_;
}

bool PtyProgram::WaitForUnreadOutput(Timeout timeout) {
  pollfd output{master_, POLLIN, 0};
  return Checked(poll(&output, 1, static_cast<int>(timeout.count())), "poll") > 0;
}

std::optional<ExitStatus> PtyProgram::WaitForExitWithoutReading(Timeout timeout) {
  const auto deadline = Clock::now() + timeout;
  for (CheckEnded(); !status_; CheckEnded()) {
    if (Clock::now() >= deadline) return std::nullopt;
    pollfd ended{child_ended_, POLLIN, 0};
    if (poll(&ended, 1, MillisecondsUntil(deadline)) < 0 && errno != EINTR) Fail("poll");
  }
  return status_;
}

bool PtyProgram::HasEnded() {
  CheckEnded();
  return status_.has_value();
}

bool PtyProgram::WaitForStop(Timeout timeout) {
  return WaitUntil([this] { return stopped_; }, timeout);
}

void PtyProgram::Continue() {
  const char request = 'c';
  while (write(resume_pipe_, &request, 1) < 0) {
    if (errno != EINTR) Fail("asking the job's shell to continue the program");
  }
  stopped_ = false;
}

void PtyProgram::FillOutput() {
  // Through the test's own descriptor of the terminal, without waiting, and
  // without output processing for the while: with it the kernel stops
  // taking bytes while the program's own (unprocessed) writes still fit.
  const int flags = Checked(fcntl(terminal_, F_GETFL), "fcntl");
  Checked(fcntl(terminal_, F_SETFL, flags | O_NONBLOCK), "fcntl");
  const termios modes = Modes();
  termios unprocessed = modes;
  unprocessed.c_oflag &= static_cast<tcflag_t>(~OPOST);
  Checked(tcsetattr(terminal_, TCSANOW, &unprocessed), "tcsetattr");
  const std::array<char, 4096> nothing{};
  // The kernel moves what was written on towards the master side a moment
  // later, which makes room again, and a write too large for the room left
  // takes nothing: smaller writes follow, down to a byte, and the output is
  // full once not a byte more goes and no room comes for a while.
  constexpr int kSettleMs = 100;
  std::size_t size = nothing.size();
  for (;;) {
    const ssize_t written = write(terminal_, nothing.data(), size);
    if (written > 0 || (written < 0 && errno == EINTR)) continue;
    if (written < 0 && errno != EAGAIN) Fail("filling the terminal's output");
    if (size > 1) {
      size /= 2;
      continue;
    }
    pollfd room{terminal_, POLLOUT, 0};
    if (poll(&room, 1, kSettleMs) <= 0) break;
    size = nothing.size();
  }
  Checked(tcsetattr(terminal_, TCSANOW, &modes), "tcsetattr");
  Checked(fcntl(terminal_, F_SETFL, flags), "fcntl");
}

void PtyProgram::Type(std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN && Clock::now() < deadline) {
      pollfd writable{master_, POLLOUT, 0};
      poll(&writable, 1, MillisecondsUntil(deadline));
    } else if (errno != EINTR) {
      Fail("typing on the terminal");
    }
  }
}

void PtyProgram::Signal(int signal_number) { Checked(kill(program_, signal_number), "kill"); }

pid_t PtyProgram::ForegroundProcessGroup() const {
  // Asked of the master side, which any process may ask.
  pid_t group = 0;
  Checked(ioctl(master_, TIOCGPGRP, &group), "TIOCGPGRP");
  return group;
}

void PtyProgram::Resize(TerminalSize size) {
  winsize window{};
  window.ws_col = static_cast<unsigned short>(size.columns);
  window.ws_row = static_cast<unsigned short>(size.rows);
  Checked(ioctl(master_, TIOCSWINSZ, &window), "TIOCSWINSZ");
}

void PtyProgram::HangUp() {
  // What is still unread goes first, as a terminal shows it before it closes.
  while (Pump(Timeout{0})) {
  }
  CloseIfOpen(master_);
}

termios PtyProgram::Modes() const {
  termios modes{};
  Checked(tcgetattr(terminal_, &modes), "tcgetattr");
  return modes;
}

int PtyProgram::UnreadInput() const {
  int count = 0;
  Checked(ioctl(terminal_, FIONREAD, &count), "FIONREAD");
  return count;
}

namespace {

// How a process that has ended and is not yet reaped ended: the last field
// of its stat line is its wait status.
std::optional<ExitStatus> EndOfZombie(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t last = line.find_last_of(' ');
  if (last == std::string::npos) return std::nullopt;
  const int status = std::stoi(line.substr(last + 1));
  if (WIFSIGNALED(status)) return ExitStatus::KilledBy(WTERMSIG(status));
  return ExitStatus::Exited(WEXITSTATUS(status));
}

}  // namespace

ProcessRun RunOf(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  ProcessRun run;
  // Reaped already.
  if (!status) {
    run.ended = true;
    return run;
  }
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "State:") {
      std::string state;
      fields >> state;
      run.stopped = state == "T";
      run.ended = state == "Z" || state == "X";
      if (state == "Z") run.end = EndOfZombie(process);
    } else if (name == "voluntary_ctxt_switches:" || name == "nonvoluntary_ctxt_switches:") {
      unsigned long long count = 0;
      fields >> count;
      run.switches += count;
    }
  }
  return run;
}

DetachedRun RunWithoutTerminal(const std::string& path, const std::vector<std::string>& environment,
                               Timeout timeout) {
  std::array<int, 2> output{-1, -1};
  std::array<int, 2> error{-1, -1};
  Checked(pipe2(output.data(), O_CLOEXEC), "pipe2");
  Checked(pipe2(error.data(), O_CLOEXEC), "pipe2");
  const ExecArguments arguments(path, environment);
  const pid_t child = Checked(fork(), "fork");
  if (child == 0) {
    setsid();
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(nothing, STDIN_FILENO);
    dup2(error[1], STDERR_FILENO);
    CloseAllBut({output[1], -1, -1});
    ExecProgram(arguments, output[1]);
  }
  CloseIfOpen(output[1]);
  CloseIfOpen(error[1]);
  SetNonBlocking(output[0]);
  SetNonBlocking(error[0]);

  DetachedRun run;
  const auto deadline = Clock::now() + timeout;
  int ended = ProcessFd(child);
  while (ended >= 0 || output[0] >= 0 || error[0] >= 0) {
    std::array<pollfd, 3> watched{};
    std::size_t count = 0;
    for (const int fd : {output[0], error[0], ended}) {
      if (fd >= 0) watched[count++] = {fd, POLLIN, 0};
    }
    const int ready = poll(watched.data(), count, MillisecondsUntil(deadline));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == output[0]) {
        if (!ReadAvailable(output[0], run.standard_output)) CloseIfOpen(output[0]);
      } else if (watched[i].fd == error[0]) {
        if (!ReadAvailable(error[0], run.standard_error)) CloseIfOpen(error[0]);
      } else {
        int wait_status = 0;
        waitpid(child, &wait_status, 0);
        run.status = Decode(wait_status);
        CloseIfOpen(ended);
      }
    }
  }
  if (!run.status) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  CloseIfOpen(ended);
  CloseIfOpen(output[0]);
  CloseIfOpen(error[0]);
  return run;
}

testing::AssertionResult SameModes(const termios& now, const termios& before) {
  const auto differ = [](const char* field, tcflag_t shown, tcflag_t expected) {
    return testing::AssertionFailure() << field << " is " << std::hex << shown << " instead of " << expected;
  };
  if (now.c_iflag != before.c_iflag) return differ("c_iflag", now.c_iflag, before.c_iflag);
  if (now.c_oflag != before.c_oflag) return differ("c_oflag", now.c_oflag, before.c_oflag);
  if (now.c_cflag != before.c_cflag) return differ("c_cflag", now.c_cflag, before.c_cflag);
  if (now.c_lflag != before.c_lflag) return differ("c_lflag", now.c_lflag, before.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (now.c_cc[i] != before.c_cc[i]) {
      return testing::AssertionFailure() << "c_cc[" << i << "] is " << int{now.c_cc[i]} << " instead of "
                                         << int{before.c_cc[i]};
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace pty_test
