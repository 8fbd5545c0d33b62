// RSCREEN.COM in DOSBox, played to by DOSTEST.COM, against the pictures the
// host's model draws from the same script: each case runs in its own folder,
// and is skipped where DOSBox is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kCellBytes = kColumns * kRows * 2;
constexpr std::uint8_t kColourText80x25 = 3;
// Only a hung run gets here: a whole show takes DOSBox under 4 seconds.
constexpr auto kRunLimit = std::chrono::seconds(90);

// Where the test finds DOSBox, or nothing.
std::optional<std::string> FindDosbox() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program to its end with this environment and output file, or kills
// it at the limit. Returns its exit status, or -1 when it did not end by itself.
int RunToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables(environment);
  for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  const auto give_up = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// DOSBox without a window or sound, at a fixed speed.
constexpr const char* kDosboxSettings = R"([sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=4
[render]
frameskip=10
[cpu]
core=normal
cputype=auto
cycles=fixed 10000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
[ipx]
ipx=false
)";

// The settings, then the test program run once from the case's folder, and
// the end of DOSBox.
std::string DosboxConfiguration(const fs::path& folder, const std::string& script) {
  std::string configuration = kDosboxSettings;
  configuration += "[autoexec]\nmount c \"" + folder.string() + "\"\nc:\n";
  configuration += "DOSTEST.COM " + script + "\nexit\n";
  return configuration;
}

// RESULT.TXT: "name value" lines.
std::multimap<std::string, int> ParseResult(const std::string& text) {
  std::multimap<std::string, int> result;
  std::istringstream lines(text);
  std::string name;
  int value = 0;
  while (lines >> name >> value) result.emplace(name, value);
  return result;
}

std::string DescribeCell(const std::string& screen, std::size_t cell) {
  std::ostringstream out;
  out << "'" << screen[cell * 2] << "' (0x" << std::hex
      << static_cast<int>(static_cast<std::uint8_t>(screen[cell * 2])) << ") attribute 0x"
      << static_cast<int>(static_cast<std::uint8_t>(screen[cell * 2 + 1]));
  return out.str();
}

// The screen DOSTEST saved against the model's picture: every cell, the
// cursor, and the colour text mode.
void ExpectSameScreen(const std::string& saved, const std::string& picture) {
  ASSERT_EQ(saved.size(), kCellBytes + 3);
  ASSERT_EQ(picture.size(), kCellBytes + 2);
  int differing = 0;
  for (std::size_t cell = 0; cell < kCellBytes / 2; ++cell) {
    if (saved.compare(cell * 2, 2, picture, cell * 2, 2) == 0) continue;
    if (++differing <= 10) {
      ADD_FAILURE() << "row " << cell / kColumns + 1 << " column " << cell % kColumns + 1
                    << ": shows " << DescribeCell(saved, cell) << ", the model "
                    << DescribeCell(picture, cell);
    }
  }
  EXPECT_EQ(differing, 0) << "cells differ";
  EXPECT_EQ(saved[kCellBytes], picture[kCellBytes]) << "cursor row";
  EXPECT_EQ(saved[kCellBytes + 1], picture[kCellBytes + 1]) << "cursor column";
  EXPECT_EQ(static_cast<std::uint8_t>(saved[kCellBytes + 2]), kColourText80x25) << "video mode";
}

struct DosCase {
  const char* name;
  const char* script;               // DOSTEST's command line
  const char* start_attribute;      // for the model: as the show should read it
  std::vector<std::string> moment;  // the model's break argument, if any
  int free_paragraphs = 0;          // the memory left free for the show, or 0: all
};

// What DOSTEST recorded in a case's folder.
struct DosRun {
  fs::path folder;
  std::string result_text;
  std::multimap<std::string, int> result;
  std::string errors;  // the show's standard error

  int Value(const std::string& name) const {
    const auto found = result.find(name);
    return found == result.end() ? -1 : found->second;
  }
};

// Runs DOSTEST in DOSBox with this script, and with only this much memory
// free (in paragraphs of 16 bytes, 0: all), in the case's own folder.
void RunInDosbox(const std::string& dosbox, const std::string& name, std::string script,
                 int free_paragraphs, DosRun* run) {
  run->folder = fs::path(DOS_TEST_FOLDER) / name;
  const fs::path& folder = run->folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(RSCREEN_COM_PATH, folder / "RSCREEN.COM");
  fs::copy_file(DOSTEST_COM_PATH, folder / "DOSTEST.COM");
  if (free_paragraphs != 0) {
    std::ostringstream memory;
    memory << "f:" << std::hex << free_paragraphs << " " << script;
    script = memory.str();
  }
  std::ofstream(folder / "dosbox.conf") << DosboxConfiguration(folder, script);
  ASSERT_EQ(RunToEnd({dosbox, "-conf", (folder / "dosbox.conf").string()},
                     {"HOME=" + folder.string(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                     folder / "dosbox.log"),
            0)
      << "DOSBox did not end by itself; see " << (folder / "dosbox.log");
  const std::optional<std::string> result_text = ReadFile(folder / "RESULT.TXT");
  ASSERT_TRUE(result_text) << "DOSTEST wrote no result";
  run->result_text = *result_text;
  run->result = ParseResult(*result_text);
  const std::optional<std::string> errors = ReadFile(folder / "ERRORS.TXT");
  ASSERT_TRUE(errors) << "DOSTEST kept no standard error";
  run->errors = *errors;
}

// DOS's memory after the show: every block's header in DOS's chain intact,
// and with little memory, the guard block just past the free memory too.
void ExpectMemoryKept(const DosRun& run, int free_paragraphs) {
  EXPECT_EQ(run.Value("memory_chain_intact"), 1) << "DOS's chain of memory blocks broken";
  if (free_paragraphs == 0) return;
  EXPECT_EQ(run.Value("largest_free"), free_paragraphs) << "the memory left for the show";
  EXPECT_EQ(run.Value("guard_intact"), 1) << "the show wrote past its memory";
}

const DosCase kDosCases[] = {
    {"WholeShow", "w1:1C0D w2:3920", "07", {}},
    {"CursorKeyAtFirstPause", "w1:4800 w2:3920", "07", {}},
    {"GreyCursorKeyAtFirstPause", "w1:48E0 w2:1C0D", "07", {}},
    {"CtrlCIsAnOrdinaryKey", "w1:2E03 w2:2E03", "07", {}},
    // The second key pause takes the first of the keys typed during the
    // message scene; the end drops the other.
    {"KeysTypedAhead", "w1:3920 l5:1E61,3062", "07", {}},
    // Three keys at the second key pause: it takes one, the end drops two.
    {"KeysLeftAtTheEnd", "w1:3920 w2:1E61,1C0D,1C0D", "07", {}},
    // The break key discards the keys still queued.
    {"BreakWithKeysQueued", "w1:3920 l5:1E61,3062 l7:break", "07", {"break-after-line", "8"}},
    {"BreakAtFirstPause", "w1:break", "07", {"break-first-pause"}},
    {"BreakAtSecondPause", "w1:3920 w2:break", "07", {"break-second-pause"}},
    // The break key during the pause after a message line is acted on at the
    // end of the next line's write, as the model's break while that line is
    // written.
    {"BreakInMessageScene", "w1:3920 l7:break", "07", {"break-after-line", "8"}},
    {"BreakBeforeLastMessageLine", "w1:3920 l18:break", "07", {"break-after-line", "19"}},
    // Mode 12h: the VGA's 640x480 graphics.
    {"StartInGraphicsMode", "m:12 w1:3920 w2:3920", "07", {}},
    // Mode 1: colour text of 40 columns.
    {"StartIn40ColumnText", "m:1 w1:3920 w2:3920", "07", {}},
    // Yellow on blue with the blink bit under the cursor: the show starts in
    // yellow on blue.
    {"StartOnAnotherAttribute", "a:9E w1:3920 w2:3920", "1e", {}},
    // 40 KiB free, as on a machine with drivers and resident programs
    // loaded: less than the segment, enough for the show.
    {"LittleMemory", "w1:3920 w2:3920", "07", {}, 0xA00},
};

void PrintTo(const DosCase& test, std::ostream* out) { *out << test.name << ": " << test.script; }

class DosboxTest : public testing::TestWithParam<DosCase> {};

TEST_P(DosboxTest, ShowsWhatTheModelShows) {
  const DosCase& test = GetParam();
  const std::optional<std::string> dosbox = FindDosbox();
  if (!dosbox) GTEST_SKIP() << "DOSBox is not installed";

  DosRun run;
  RunInDosbox(*dosbox, test.name, test.script, test.free_paragraphs, &run);
  if (HasFatalFailure()) return;
  const fs::path& folder = run.folder;
  fs::create_directories(folder / "model");
  std::vector<std::string> model{SHOW_PICTURES_PATH, (folder / "model").string(),
                                 test.start_attribute};
  model.insert(model.end(), test.moment.begin(), test.moment.end());
  ASSERT_EQ(RunToEnd(model, {}, folder / "model.log"), 0) << "show_pictures failed";

  EXPECT_EQ(run.Value("exec_error"), 0);
  const std::optional<std::string> status = ReadFile(folder / "model" / "status");
  ASSERT_TRUE(status);
  EXPECT_EQ(run.Value("status"), std::stoi(*status)) << "exit status";
  // Ended by its own call, not by DOS after a Ctrl-C.
  EXPECT_EQ(run.Value("termination"), 0);
  EXPECT_EQ(run.Value("ended_by_call"), 1);
  EXPECT_EQ(run.Value("changed_vectors"), 0) << run.result_text;
  EXPECT_EQ(run.Value("break_checking_at_end"), 1) << "DOS's break checking given back";
  EXPECT_EQ(run.Value("unanswered_key_waits"), 0) << "the show waited for a key the script has not";
  // Every way out drops the keys the show did not take: none is left for
  // the shell to read as typed.
  EXPECT_EQ(run.Value("keys_left"), 0) << "keys left in the BIOS's queue";
  EXPECT_EQ(run.errors, "");
  ExpectMemoryKept(run, test.free_paragraphs);

  const std::pair<const char*, const char*> moments[] = {
      {"WAIT1.SCR", "first_key_pause.screen"},
      {"WAIT2.SCR", "second_key_pause.screen"},
      {"END.SCR", "end.screen"},
  };
  for (const auto& [saved_name, picture_name] : moments) {
    SCOPED_TRACE(picture_name);
    const std::optional<std::string> picture = ReadFile(folder / "model" / picture_name);
    const std::optional<std::string> saved = ReadFile(folder / saved_name);
    ASSERT_EQ(saved.has_value(), picture.has_value()) << "the show reached another moment";
    if (picture) ExpectSameScreen(*saved, *picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosboxTest, testing::ValuesIn(kDosCases),
                         [](const testing::TestParamInfo<DosCase>& info) {
                           return std::string(info.param.name);
                         });

// 14 KiB free: enough for DOS to load the program, too little for its data
// and stack. It says so and ends before it writes past its block.
TEST(DosboxMemoryTest, TooLittleMemoryEndsWithAMessage) {
  const std::optional<std::string> dosbox = FindDosbox();
  if (!dosbox) GTEST_SKIP() << "DOSBox is not installed";
  constexpr int kFreeParagraphs = 0x380;
  DosRun run;
  RunInDosbox(*dosbox, "TooLittleMemory", "w1:3920 w2:3920", kFreeParagraphs, &run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(run.Value("exec_error"), 0);
  EXPECT_EQ(run.Value("status"), 1) << "exit status";
  EXPECT_EQ(run.Value("termination"), 0);
  EXPECT_EQ(run.Value("ended_by_call"), 1);
  EXPECT_EQ(run.errors, "release_screen: not enough free memory\r\n");
  EXPECT_EQ(run.Value("key_waits"), 0) << "the show started";
  EXPECT_EQ(run.Value("changed_vectors"), 0) << run.result_text;
  ExpectMemoryKept(run, kFreeParagraphs);
}

}  // namespace
