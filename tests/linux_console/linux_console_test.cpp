// The program on the Linux console, where listeners run it: Debian's kernel
// booted under qemu with an initramfs made here (busybox, the program, the
// console's terminfo entry), the show played on tty1, the VGA text console,
// with TERM=linux, keys typed on the emulated keyboard, and the console's
// screen read back at each key pause and at the end and set cell by cell
// against the pictures the host's model draws. Skipped where qemu, the kernel
// or a static busybox is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/executable_file.h"
#include "console/cp437.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kCells = kColumns * kRows;
// Only a hung machine gets here: the boot and every play take about 11 s,
// 40 s at the most on two cores kept busy by other work.
constexpr auto kRunLimit = std::chrono::seconds(240);

// One play of the show on the console.
struct Play {
  const char* name;
  const char* environment;          // the program's whole environment, NAME=value words
  std::vector<const char*> keys;    // qemu's name of the key typed at each key pause
  std::vector<std::string> moment;  // show_pictures's break argument, if any
};

const Play kPlays[] = {
    {"ShowIn16Colours", "TERM=linux", {"spc", "spc"}, {}},
    // The "^C" of the break, black on black.
    {"BreakAtFirstKeyPause", "TERM=linux", {"ctrl-c"}, {"break-first-pause"}},
    // Keys the console sends as escape sequences, each one press.
    {"ShowIn24BitColour", "TERM=linux COLORTERM=truecolor", {"f1", "up"}, {}},
};

// A screen as the guest read it from the console's devices.
struct ConsoleScreen {
  std::string vcsa;  // rows, columns, cursor column and row, then glyph and attribute a cell
  std::string vcsu;  // each cell's character, 32 bits little-endian
};

// What the guest reported of one play.
struct PlayReport {
  std::vector<ConsoleScreen> pauses;
  std::optional<int> status;
  ConsoleScreen end;
};

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where PATH finds this program, or nothing.
std::optional<fs::path> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The kernel to boot: the newest Debian installed, which /vmlinuz links to,
// or else the last by name in /boot.
std::optional<fs::path> FindKernel() {
  if (fs::exists("/vmlinuz")) return fs::path("/vmlinuz");
  std::optional<fs::path> newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/boot", error)) {
    if (entry.path().filename().string().starts_with("vmlinuz-") &&
        (!newest || entry.path() > *newest)) {
      newest = entry.path();
    }
  }
  return newest;
}

bool IsStatic(const fs::path& program) {
  const auto facts = bench::InspectExecutable(program);
  return facts && !facts->has_interpreter;
}

// A cpio archive in the "newc" form, which the kernel unpacks as its first
// file system.
class Initramfs {
 public:
  void Directory(const std::string& name) { Entry(name, S_IFDIR | 0755, "", 0, 0); }
  void File(const std::string& name, std::uint32_t permissions, const std::string& contents) {
    Entry(name, S_IFREG | permissions, contents, 0, 0);
  }
  void CharacterDevice(const std::string& name, std::uint32_t major, std::uint32_t minor) {
    Entry(name, S_IFCHR | 0600, "", major, minor);
  }
  // The archive, closed by its trailer.
  std::string Close() {
    Entry("TRAILER!!!", 0, "", 0, 0);
    return archive_;
  }

 private:
  void Entry(const std::string& name, std::uint32_t mode, const std::string& contents,
             std::uint32_t device_major, std::uint32_t device_minor) {
    // Magic, then inode, mode, uid, gid, links, mtime, size, the device it
    // is on (major, minor), the device it is (major, minor), name size and
    // checksum, each in 8 hexadecimal digits.
    archive_ += "070701";
    const std::uint32_t links = S_ISDIR(mode) ? 2 : 1;
    const auto size = static_cast<std::uint32_t>(contents.size());
    const auto name_size = static_cast<std::uint32_t>(name.size() + 1);
    const std::uint32_t fields[] = {next_inode_++, mode,         0,         0, links, 0, size, 0, 0,
                                    device_major,  device_minor, name_size, 0};
    for (const std::uint32_t field : fields) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", field);
      archive_ += hex;
    }
    archive_ += name;
    archive_ += '\0';
    Align();
    archive_ += contents;
    Align();
  }
  void Align() { archive_.resize((archive_.size() + 3) / 4 * 4, '\0'); }

  std::string archive_;
  std::uint32_t next_inode_ = 1;
};

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    const auto result = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, value, 16);
    if (result.ec != std::errc() || result.ptr != hex.data() + 2 * i + 2) return std::nullopt;
    bytes[i] = static_cast<char>(value);
  }
  return bytes;
}

std::uint8_t Byte(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// The Unicode character the console keeps for a cell.
char32_t VcsuCharacter(const std::string& vcsu, std::size_t cell) {
  return Byte(vcsu, 4 * cell) | Byte(vcsu, 4 * cell + 1) << 8 | Byte(vcsu, 4 * cell + 2) << 16 |
         static_cast<char32_t>(Byte(vcsu, 4 * cell + 3)) << 24;
}

// The Linux console fills the cells it erases or scrolls in with the current
// colours at normal intensity, where the model has the current attribute: a
// space under a bright foreground holds the dark one. A space shows no
// foreground, so there the foreground's intensity may be off.
constexpr std::uint8_t kIntensity = 0x08;

// The console's screen against the model's picture (the cells row by row,
// code page 437 byte and attribute, then the cursor's row and column): each
// cell's character as written, the glyph the console shows for it (the
// VGA's own font is code page 437, so a glyph's place in it is its byte
// there), its attribute, and the cursor.
void ExpectScreenShowsPicture(const ConsoleScreen& screen, const std::string& picture) {
  ASSERT_EQ(picture.size(), kCells * 2 + 2);
  ASSERT_EQ(screen.vcsa.size(), 4 + kCells * 2);
  ASSERT_EQ(screen.vcsu.size(), kCells * 4);
  ASSERT_EQ(Byte(screen.vcsa, 0), kRows);
  ASSERT_EQ(Byte(screen.vcsa, 1), kColumns);
  int differing = 0;
  for (std::size_t cell = 0; cell < kCells; ++cell) {
    const std::uint8_t character = Byte(picture, 2 * cell);
    const std::uint8_t attribute = Byte(picture, 2 * cell + 1);
    const char32_t written = VcsuCharacter(screen.vcsu, cell);
    const std::uint8_t glyph = Byte(screen.vcsa, 4 + 2 * cell);
    const std::uint8_t shown_attribute = Byte(screen.vcsa, 4 + 2 * cell + 1);
    const bool attribute_shown = shown_attribute == attribute ||
                                 (character == ' ' && shown_attribute == (attribute & ~kIntensity));
    if (written == console::kCp437[character].code_point && glyph == character && attribute_shown) {
      continue;
    }
    if (++differing <= 10) {
      ADD_FAILURE() << "row " << cell / kColumns + 1 << " column " << cell % kColumns + 1
                    << std::hex << ": the console keeps U+" << static_cast<std::uint32_t>(written)
                    << ", shows glyph 0x" << int{glyph} << " in attribute 0x"
                    << int{shown_attribute} << "; the model has U+"
                    << static_cast<std::uint32_t>(console::kCp437[character].code_point) << " (0x"
                    << int{character} << ") in 0x" << int{attribute};
    }
  }
  EXPECT_EQ(differing, 0) << "cells differ";
  EXPECT_EQ(Byte(screen.vcsa, 3), Byte(picture, kCells * 2)) << "cursor row";
  EXPECT_EQ(Byte(screen.vcsa, 2), Byte(picture, kCells * 2 + 1)) << "cursor column";
}

// The machine: qemu running the kernel and the initramfs, its serial line on
// a pipe here, its monitor on a fifo (its answers in monitor.out, for a person
// to read). It is ended when it is no longer needed.
class Machine {
 public:
  Machine(const fs::path& qemu, const fs::path& kernel, const fs::path& folder) {
    const fs::path monitor = folder / "monitor";
    if (mkfifo((monitor.string() + ".in").c_str(), 0600) != 0) return;
    // Opened for both reading and writing, neither side waits for the other.
    monitor_ = open((monitor.string() + ".in").c_str(), O_RDWR | O_CLOEXEC);
    int serial[2];
    if (monitor_ < 0 || pipe2(serial, O_CLOEXEC) != 0) return;
    serial_ = serial[0];
    const std::vector<std::string> arguments = {
        qemu.string(), "-accel", "tcg", "-m", "256", "-nodefaults", "-device", "VGA", "-display",
        "none", "-no-reboot", "-kernel", kernel.string(), "-initrd",
        (folder / "initramfs.cpio").string(),
        // The kernel's own messages only when it cannot go on; after a panic
        // the machine ends at once.
        "-append", "console=ttyS0 loglevel=1 panic=-1", "-serial", "stdio", "-monitor",
        "pipe:" + monitor.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::ofstream(monitor.string() + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, serial[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "qemu.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(serial[1]);
  }
  ~Machine() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (serial_ >= 0) close(serial_);
    if (monitor_ >= 0) close(monitor_);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  bool started() const { return pid_ > 0; }

  // The serial line's next line, without its line end; nothing at its end
  // or past the deadline. Everything it brought is kept in `log`.
  std::optional<std::string> NextLine(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{serial_, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno != EINTR) return std::nullopt;
      if (polled <= 0) continue;
      char buffer[65536];
      const ssize_t got = read(serial_, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
      if (got > 0) {
        pending_.append(buffer, static_cast<std::size_t>(got));
        log.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  // A command to qemu's monitor, such as "sendkey spc".
  bool Command(const std::string& command) {
    const std::string line = command + "\n";
    return write(monitor_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  std::string log;

 private:
  pid_t pid_ = -1;
  int serial_ = -1;
  int monitor_ = -1;
  std::string pending_;
};

// The initramfs: busybox, the program, the console's terminfo entry, the
// guest's script and the environment of each play.
std::string MakeInitramfs(const fs::path& busybox, const std::string& terminfo) {
  std::string plays;
  for (const Play& play : kPlays) plays += std::string(play.environment) + "\n";
  Initramfs initramfs;
  for (const char* folder : {"bin", "dev", "lib", "lib/terminfo", "lib/terminfo/l"}) {
    initramfs.Directory(folder);
  }
  initramfs.CharacterDevice("dev/console", 5, 1);
  initramfs.File("bin/busybox", 0755, ReadFile(busybox).value_or(""));
  initramfs.File("release_screen", 0755, ReadFile(RELEASE_SCREEN_PATH).value_or(""));
  initramfs.File("lib/terminfo/l/linux", 0644, terminfo);
  initramfs.File("init", 0755, ReadFile(GUEST_INIT_PATH).value_or(""));
  initramfs.File("plays", 0644, plays);
  return initramfs.Close();
}

int RunToEnd(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LinuxConsoleTest, PlaysAsTheModelDraws) {
  const std::optional<fs::path> qemu = FindOnPath("qemu-system-x86_64");
  if (!qemu) GTEST_SKIP() << "qemu-system-x86_64 is not installed (Debian: qemu-system-x86)";
  const std::optional<fs::path> kernel = FindKernel();
  if (!kernel) GTEST_SKIP() << "no kernel in /boot (Debian: linux-image-amd64)";
  if (access(kernel->c_str(), R_OK) != 0) GTEST_SKIP() << *kernel << " is readable only by root";
  const fs::path busybox = "/bin/busybox";
  if (!IsStatic(busybox)) GTEST_SKIP() << "no static busybox (Debian: busybox-static)";
  if (!IsStatic(RELEASE_SCREEN_PATH))
    GTEST_SKIP() << "the program is not a static build (a Release build is)";
  std::optional<std::string> terminfo = ReadFile("/lib/terminfo/l/linux");
  if (!terminfo) terminfo = ReadFile("/usr/share/terminfo/l/linux");
  ASSERT_TRUE(terminfo) << "no terminfo entry for the Linux console (Debian: ncurses-base)";

  const fs::path folder = LINUX_CONSOLE_TEST_FOLDER;
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const Play& play : kPlays) {
    const fs::path model = folder / "model" / play.name;
    fs::create_directories(model);
    std::vector<std::string> arguments{SHOW_PICTURES_PATH, model.string(), "07"};
    arguments.insert(arguments.end(), play.moment.begin(), play.moment.end());
    ASSERT_EQ(RunToEnd(arguments), 0) << "show_pictures failed";
  }
  std::ofstream(folder / "initramfs.cpio", std::ios::binary) << MakeInitramfs(busybox, *terminfo);

  // The plays as the guest reports them; each key is typed once the screen
  // of its pause has been read.
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  std::vector<PlayReport> reports;
  {
    Machine machine(*qemu, *kernel, folder);
    ASSERT_TRUE(machine.started()) << "qemu did not start";
    bool done = false;
    bool extra_pause = false;
    ConsoleScreen* screen = nullptr;
    while (!done && !extra_pause) {
      const std::optional<std::string> line = machine.NextLine(deadline);
      if (!line) break;
      const std::string_view text = *line;
      if (text == "@done") {
        done = true;
      } else if (text == "@play") {
        reports.emplace_back();
      } else if (reports.empty()) {
        continue;
      } else if (text == "@pause") {
        screen = &reports.back().pauses.emplace_back();
      } else if (text.starts_with("@exit ")) {
        reports.back().status = std::stoi(std::string(text.substr(6)));
        screen = &reports.back().end;
      } else if (text.starts_with("@vcsa ") && screen != nullptr) {
        screen->vcsa = FromHex(text.substr(6)).value_or("");
      } else if (text.starts_with("@vcsu ") && screen != nullptr) {
        screen->vcsu = FromHex(text.substr(6)).value_or("");
        screen = nullptr;
        // A pause's screen is read: its key is typed.
        const PlayReport& report = reports.back();
        if (report.status || reports.size() > std::size(kPlays)) continue;
        const Play& play = kPlays[reports.size() - 1];
        extra_pause = report.pauses.size() > play.keys.size();
        if (!extra_pause) {
          ASSERT_TRUE(
              machine.Command(std::string("sendkey ") + play.keys[report.pauses.size() - 1]));
        }
      }
    }
    std::ofstream(folder / "serial.log", std::ios::binary) << machine.log;
    ASSERT_FALSE(extra_pause) << "play " << reports.size()
                              << ": the program waits for a key the model does not";
    ASSERT_TRUE(done) << "the guest did not play every play; see serial.log and qemu.log in "
                      << folder;
  }

  ASSERT_EQ(reports.size(), std::size(kPlays));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Play& play = kPlays[i];
    const PlayReport& report = reports[i];
    SCOPED_TRACE(play.name);
    const fs::path model = folder / "model" / play.name;
    const std::optional<std::string> status = ReadFile(model / "status");
    ASSERT_TRUE(status);
    EXPECT_EQ(report.status, std::stoi(*status)) << "exit status";
    const char* pause_pictures[] = {"first_key_pause.screen", "second_key_pause.screen"};
    ASSERT_EQ(report.pauses.size(), play.keys.size()) << "key pauses";
    for (std::size_t pause = 0; pause < report.pauses.size(); ++pause) {
      SCOPED_TRACE(pause_pictures[pause]);
      const std::optional<std::string> picture = ReadFile(model / pause_pictures[pause]);
      ASSERT_TRUE(picture);
      ExpectScreenShowsPicture(report.pauses[pause], *picture);
    }
    SCOPED_TRACE("end.screen");
    const std::optional<std::string> picture = ReadFile(model / "end.screen");
    ASSERT_TRUE(picture);
    ExpectScreenShowsPicture(report.end, *picture);
  }
}

}  // namespace
