#include "console/posix/desktop_terminal.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/posix/tty_output.h"

// POSIX leaves its declaration to the program.
extern char** environ;

namespace console {

namespace {

// Set for the program started in the window. Set by hand it only holds the
// credit at the end, and keeps a program without a terminal from opening a
// window.
constexpr char kOwnWindow[] = "RELEASE_SCREEN_OWN_WINDOW";

// How a terminal program is told its window's size and the command to run:
// the size options, then the option after which the command follows as
// words of its own, never as one string for the terminal to split.
struct TerminalForm {
  std::string_view name;            // the program's file name
  std::array<const char*, 4> size;  // the options for 80x25, up to the first null
  const char* command;
};

// The terminals looked for on PATH, in this order, after x-terminal-emulator
// and xdg-terminal-exec; and the forms of those x-terminal-emulator may be.
constexpr std::array kTerminalForms{
    TerminalForm{"gnome-terminal", {"--geometry=80x25"}, "--"},
    TerminalForm{"konsole", {}, "-e"},
    TerminalForm{"xfce4-terminal", {"--geometry=80x25"}, "-x"},
    TerminalForm{"sakura", {"-c", "80", "-r", "25"}, "-e"},
    TerminalForm{"urxvt", {"-geometry", "80x25"}, "-e"},
    TerminalForm{"mlterm", {"-g", "80x25"}, "-e"},
    TerminalForm{"xterm", {"-geometry", "80x25"}, "-e"},
    TerminalForm{"uxterm", {"-geometry", "80x25"}, "-e"},
    TerminalForm{"lxterm", {"-geometry", "80x25"}, "-e"},
};

// A terminal found, and the words before the program's path.
struct Terminal {
  std::string path;
  std::vector<const char*> options;
};

void Report(const std::string& what) { WriteNow(STDERR_FILENO, "release_screen: " + what + "\n"); }

bool OnDesktop() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool HasControllingTerminal() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The program's own file, not a name looked up again.
std::string OwnPath() {
  std::array<char, PATH_MAX> path;
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return {};
  return std::string(path.data(), static_cast<std::size_t>(length));
}

// The file of this name in a folder of PATH that may be run; empty where
// none is. Relative folders are passed over: they would be looked up in the
// folder the file manager started the program in, the downloaded one.
std::string FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    folders.remove_prefix(end == std::string_view::npos ? folders.size() : end + 1);
    if (!folder.starts_with('/')) continue;
    std::string file = std::string(folder) + "/" + std::string(name);
    struct stat status {};
    if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(file.c_str(), X_OK) == 0) {
      return file;
    }
  }
  return {};
}

std::vector<const char*> OptionsOf(const TerminalForm& form) {
  std::vector<const char*> options;
  for (const char* option : form.size) {
    if (option == nullptr) break;
    options.push_back(option);
  }
  options.push_back(form.command);
  return options;
}

// The file name of what the path finally names: x-terminal-emulator is a
// link (through /etc/alternatives) to the terminal Debian's choice is.
std::string NameBehind(const std::string& path) {
  char* const real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  const std::string_view whole = real;
  std::string name(whole.substr(whole.rfind('/') + 1));
  std::free(real);
  return name;
}

// The terminals to try, in order.
std::vector<Terminal> Terminals() {
  std::vector<Terminal> terminals;
  if (std::string path = FindOnPath("x-terminal-emulator"); !path.empty()) {
    // Any terminal Debian offers as one runs a command after -e; the size
    // where the one behind it is known.
    std::vector<const char*> options{"-e"};
    const std::string behind = NameBehind(path);
    for (const TerminalForm& form : kTerminalForms) {
      if (form.name == behind) options = OptionsOf(form);
    }
    terminals.push_back({std::move(path), std::move(options)});
  }
  if (std::string path = FindOnPath("xdg-terminal-exec"); !path.empty()) {
    terminals.push_back({std::move(path), {}});
  }
  for (const TerminalForm& form : kTerminalForms) {
    if (std::string path = FindOnPath(form.name); !path.empty()) {
      terminals.push_back({std::move(path), OptionsOf(form)});
    }
  }
  return terminals;
}

// Starts the terminal with the program's path as its command, in the
// program's environment and kOwnWindow; 0, or the error number where it
// could not be run.
int Start(const Terminal& terminal, const std::string& program, pid_t& pid) {
  std::vector<char*> arguments{const_cast<char*>(terminal.path.c_str())};
  for (const char* option : terminal.options) arguments.push_back(const_cast<char*>(option));
  arguments.push_back(const_cast<char*>(program.c_str()));
  arguments.push_back(nullptr);
  std::string own_window = std::string(kOwnWindow) + "=1";
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  environment.push_back(own_window.data());
  environment.push_back(nullptr);
  return posix_spawn(&pid, terminal.path.c_str(), nullptr, nullptr, arguments.data(),
                     environment.data());
}

// Waits for the terminal and ends the program with it: the show has ended
// in its window, or the window was closed.
[[noreturn]] void EndWithTerminal(const std::string& terminal, pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Report("cannot wait for " + terminal + ": " + std::strerror(errno));
      std::_Exit(1);
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) std::_Exit(0);
  Report(terminal + " ended " +
         (WIFEXITED(status) ? "with status " + std::to_string(WEXITSTATUS(status))
                            : "by signal " + std::to_string(WTERMSIG(status))));
  std::_Exit(1);
}

}  // namespace

bool InOwnWindow() { return std::getenv(kOwnWindow) != nullptr; }

void ShowInDesktopTerminal() {
  if (InOwnWindow() || !OnDesktop() || HasControllingTerminal()) return;
  const std::string program = OwnPath();
  if (program.empty()) return;
  for (const Terminal& terminal : Terminals()) {
    pid_t pid = 0;
    const int error = Start(terminal, program, pid);
    if (error == 0) EndWithTerminal(terminal.path, pid);
    Report("cannot start " + terminal.path + ": " + std::strerror(error));
  }
}

void HoldUntilKey(ByteTransport& transport) {
  // Keys typed during the show were meant for it.
  transport.DropInput();
  std::array<std::uint8_t, 64> bytes;
  for (;;) {
    // A signal to end ends the program here; the break key is a key.
    if (transport.TakeEvents().break_requested) return;
    if (transport.WaitForInput(std::nullopt) && transport.Read(bytes) > 0) return;
  }
}

}  // namespace console
