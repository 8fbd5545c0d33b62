// A program run for a test on a pseudo-terminal of its own, as a user's
// terminal runs it: the test plays the terminal on the master side, reads all
// the program writes, types keys, resizes, hangs up and collects the exit
// status. Every wait has a deadline, so a program that stalls fails its test
// instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace pty_test {

using Timeout = std::chrono::milliseconds;

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The PC's text screen.
inline constexpr TerminalSize kPcSize{80, 25};
// Long enough for any scene on a loaded machine; the show's scenes take
// under a second and a half.
inline constexpr Timeout kSceneTimeout{5000};
// No output for this long after a picture is complete: the program waits
// for a key. The paced lines come every 70 ms.
inline constexpr Timeout kQuiet{300};

// How a process ended: its exit status, or the signal that killed it.
struct ExitStatus {
  bool killed = false;
  int value = 0;  // the exit status, or the signal number when killed

  static ExitStatus Exited(int status) { return {false, status}; }
  static ExitStatus KilledBy(int signal_number) { return {true, signal_number}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// Who owns the terminal's session.
enum class Placement {
  // The program leads the session itself, as under a terminal emulator.
  kSessionLeader,
  // A shell-like process leads the session and runs the program as a job:
  // in a process group of its own, put in the foreground with tcsetpgrp.
  // Only so does the kernel deliver the suspend key to the program. While
  // the program is stopped the shell holds the terminal, and gives it back
  // on Continue.
  kForegroundJob,
};

struct ProgramSetup {
  std::string path;
  // The arguments after the program's name (an interactive shell's options).
  std::vector<std::string> arguments;
  TerminalSize size;
  // The program's whole environment, as "NAME=value" entries.
  std::vector<std::string> environment;
  Placement placement = Placement::kSessionLeader;
  // Standard output to a pipe that the test reads, instead of the terminal.
  bool standard_output_to_pipe = false;
  // Changes the fresh terminal's modes before the program starts, as a
  // user's stty settings would.
  std::function<void(termios&)> adjust_modes;
  // Descriptors 3 to this number - 1 left open for the program, as a parent
  // that leaks them leaves them: its own come after. Only with
  // kSessionLeader, and where the descriptor limit allows (see
  // CanLeaveDescriptorsOpen).
  int descriptors_in_use = 0;
  // The program's stack limit in bytes, as `ulimit -s` sets it; 0: the
  // test's own. Only with kSessionLeader.
  std::size_t stack_limit = 0;
};

// Whether a program can be given this many descriptors in use and still open its own.
bool CanLeaveDescriptorsOpen(int descriptors_in_use);

// Settings a user may have made with stty, which a program must give back as
// they were rather than as a fresh terminal has them.
inline void UserSettings(termios& modes) {
  modes.c_cc[VERASE] = 0x08;
  modes.c_cc[VKILL] = 0x0B;
  modes.c_iflag ^= IUTF8;
  modes.c_lflag &= static_cast<tcflag_t>(~ECHOCTL);
}

class PtyProgram {
 public:
  // Receives every byte the program writes to the terminal, in order.
  using OutputSink = std::function<void(std::string_view)>;

  // Starts the program; throws std::system_error if the terminal or the
  // process cannot be set up.
  PtyProgram(const ProgramSetup& setup, OutputSink sink);
  // A program still running is killed.
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads the output until the condition holds (checked after each read and
  // at once); false if it still does not at the deadline.
  bool WaitUntil(const std::function<bool()>& condition, Timeout timeout);
  // The same for a condition that no output signals: it is checked every
  // few milliseconds too.
  bool PollUntil(const std::function<bool()>& condition, Timeout timeout);
  // The same without reading, as a terminal that has stopped reading.
  bool PollWithoutReading(const std::function<bool()>& condition, Timeout timeout);
  // Reads the output until none has come for `quiet`; false at the deadline.
  bool WaitForQuiet(Timeout quiet, Timeout timeout);
  // Reads the output until the program ends, and then what it left unread.
  // Nothing if it is still running at the deadline.
  std::optional<ExitStatus> WaitForExit(Timeout timeout);
  // Waits until the program has written output that the test has not read,
  // without reading it; false if none has come at the deadline.
  bool WaitForUnreadOutput(Timeout timeout);
  // Waits for the program to end without reading its output, as a terminal
  // that has stopped reading; nothing if it still runs at the deadline.
  std::optional<ExitStatus> WaitForExitWithoutReading(Timeout timeout);
  // Whether the program has ended, without waiting.
  bool HasEnded();
  // Reads the output until the job's shell reports the program stopped;
  // false if it has not at the deadline. For a foreground job only.
  bool WaitForStop(Timeout timeout);
  // Whether the program is stopped, as last reported.
  bool stopped() const { return stopped_; }
  // Has the job's shell give the stopped program the terminal and then the
  // continue signal, as a shell's fg does.
  void Continue();

  // Fills the terminal's output with bytes that show nothing (NUL), as a
  // terminal slow to read leaves it: the program's next write waits for
  // room, until the output is read.
  void FillOutput();
  // Types on the keyboard: the bytes go to the terminal's input as one write.
  void Type(std::string_view bytes);
  void Signal(int signal_number);
  // The terminal's foreground process group: where the program is a shell,
  // the job it runs in the foreground (or the shell itself, at its prompt).
  pid_t ForegroundProcessGroup() const;
  // Gives the terminal a new size; the kernel tells the foreground job with SIGWINCH.
  void Resize(TerminalSize size);
  // Closes the master side, as a terminal window that is closed: the
  // terminal hangs up.
  void HangUp();

  // The terminal's modes as the program's side sees them now, and as they
  // were before the program started.
  termios Modes() const;
  const termios& modes_at_start() const { return modes_at_start_; }
  // Bytes typed that nobody has read from the terminal.
  int UnreadInput() const;
  // What the program wrote to its standard output, when that is a pipe.
  const std::string& standard_output() const { return standard_output_; }

 private:
  // Reads whatever the terminal and the pipes have within the timeout;
  // returns whether any output came from the terminal.
  bool Pump(Timeout timeout);
  // Takes the wait statuses the job's shell has reported.
  void ReadReports();
  // Takes the exit status if the program has ended, without waiting.
  void CheckEnded();
  // Ends the program if it still runs and closes every descriptor.
  void Release();

  OutputSink sink_;
  Placement placement_;
  int master_ = -1;
  // The slave side, kept open by the test to read its modes and its input
  // queue at any time (opened without making it the test's own terminal).
  int terminal_ = -1;
  int output_pipe_ = -1;
  // From the shell of a foreground job: the program's pid, then a wait
  // status at each stop and at its end.
  int report_pipe_ = -1;
  // To the shell of a foreground job: a byte asks it to continue the program.
  int resume_pipe_ = -1;
  pid_t child_ = -1;    // the process the test started: the program or its shell
  int child_ended_ = -1;  // readable once the child has ended
  pid_t program_ = -1;  // the program itself
  bool stopped_ = false;
  std::optional<int> reported_end_;  // the program's wait status, from its shell
  std::optional<ExitStatus> status_;
  termios modes_at_start_{};
  std::string standard_output_;
  std::chrono::steady_clock::time_point last_output_;
};

// What the kernel says of a process (/proc): whether it is stopped or has
// ended (reaped or not), how, while its parent has not reaped it, and how
// often it has given up the processor, which grows whenever it has run.
struct ProcessRun {
  bool stopped = false;
  bool ended = false;
  std::optional<ExitStatus> end;
  unsigned long long switches = 0;
};
ProcessRun RunOf(pid_t process);

// What a program run without a terminal did.
struct DetachedRun {
  std::optional<ExitStatus> status;  // nothing if it outlived the deadline
  std::string standard_output;
  std::string standard_error;
};

// Runs the program in a session of its own with no controlling terminal,
// standard input from /dev/null and the standard output and error to pipes,
// as a daemon or a CI job runs it; kills it at the deadline.
DetachedRun RunWithoutTerminal(const std::string& path, const std::vector<std::string>& environment,
                               Timeout timeout);

// Whether the terminal's modes are as before, else the first that differs.
testing::AssertionResult SameModes(const termios& now, const termios& before);

// Runs each case of a table on a thread of its own: each is a program on a
// terminal of its own, and spends most of its time in the show's pauses.
template <typename Case>
void RunConcurrently(const std::vector<Case>& cases, const std::function<void(const Case&)>& run) {
  std::vector<std::jthread> threads;
  for (const Case& each : cases) {
    threads.emplace_back([&run, &each] {
      SCOPED_TRACE(each.name);
      // GoogleTest catches exceptions on its own thread only.
      try {
        run(each);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    });
  }
}

}  // namespace pty_test
