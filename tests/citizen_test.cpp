// The built program as a good citizen of its terminal: it stops on the
// suspend key with the terminal given back and repaints when continued,
// follows the terminal's size, ends at once on the signals that end
// programs, gives the terminal back after a crash, and draws its show on any
// terminal, whatever TERM says and however small or large.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/posix/largest_grid.h"
#include "console/device.h"
#include "console/ansi/terminal_output.h"
#include "console/text_screen.h"
#include "release_screen/texts.h"
#include "tests/fake_device.h"
#include "tests/pty_program.h"
#include "tests/show_on_terminal.h"
#include "tests/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using console::ColourMode;
using console::KeyCodes;
using console::Position;
using console::TextScreen;
using pty_test::ExitStatus;
using pty_test::kPcSize;
using pty_test::kQuiet;
using pty_test::kSceneTimeout;
using pty_test::Placement;
using pty_test::ProgramSetup;
using pty_test::PtyProgram;
using pty_test::RunConcurrently;
using pty_test::SameModes;
using pty_test::TerminalSize;
using pty_test::Timeout;
using vterm_test::TerminalCell;
using vterm_test::VtermScreen;

// A program asked to end is gone within a second; twice that before a
// test gives up on it.
constexpr Timeout kGoneTimeout = 2s;

// The program is built as this test is.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A paste longer than the kernel's input queue (4 KB), ending in a command
// line: none of it may reach the shell.
const std::string kLongPaste = std::string(6000, '#') + "echo LEAKED\r";

// Whether the output ends with the terminal given back its own modes: line
// wrap on again after the show's last turning it off, and any synchronized
// update the show began ended.
testing::AssertionResult ModesUndone(const std::string& output) {
  const auto after_last = [&](std::string_view set, std::string_view reset) {
    const std::size_t last_set = output.rfind(set);
    return last_set == std::string::npos || output.find(reset, last_set) != std::string::npos;
  };
  if (!after_last("\x1b[?7l", "\x1b[?7h")) return testing::AssertionFailure() << "line wrap left off";
  if (!after_last("\x1b[?2026h", "\x1b[?2026l")) {
    return testing::AssertionFailure() << "a synchronized update left open";
  }
  return testing::AssertionSuccess();
}


// The model's screen where the show waits for its keys and where it ends.
struct ShowPictures {
  fake::OwnedScreen first_key_pause;
  fake::OwnedScreen second_key_pause;
  fake::OwnedScreen end;
};

// A terminal resized while the show waits at one of its key pauses (1 or 2).
struct ResizeAt {
  int key_pause;
  TerminalSize size;
};

// The show's pictures as the program's model holds them on a terminal of
// this size, resized at a key pause if asked: the script on the fake device,
// each key wait answered at once with a space.
ShowPictures PicturesOfTheShow(TerminalSize size, std::optional<ResizeAt> resize = std::nullopt) {
  fake::FakeDevice device;
  device.keys = {{KeyCodes{' ', 0x39}, {}}, {KeyCodes{' ', 0x39}, {}}};
  if (resize) device.resize = {resize->key_pause, {resize->size.columns, resize->size.rows}};
  fake::OwnedScreen screen({size.columns, size.rows}, console::kLightGreyOnBlack,
                           {std::max(size.columns, resize ? resize->size.columns : 0),
                            std::max(size.rows, resize ? resize->size.rows : 0)});
  fake::PlayShow(device, screen);
  const auto waits = device.All(fake::Shown::kKeyWait);
  if (waits.size() != 2 || device.shown.back().kind != fake::Shown::kLine) {
    throw std::logic_error("the show on its model did not wait for two keys and end");
  }
  return {waits[0]->screen, waits[1]->screen, device.shown.back().screen};
}

// The emulated screen at one moment, to be set against it later.
struct ScreenShot {
  int rows = 0;
  int columns = 0;
  std::vector<TerminalCell> cells;
  Position cursor;
};

ScreenShot Shoot(const VtermScreen& screen) {
  ScreenShot shot{screen.rows(), screen.columns(), {}, screen.Cursor()};
  for (int row = 0; row < screen.rows(); ++row) {
    for (int column = 0; column < screen.columns(); ++column) {
      shot.cells.push_back(screen.CellAt(row, column));
    }
  }
  return shot;
}

// Whether the screen shows what it did in the shot. A space shows only its
// background: the colour an erase or a repaint leaves in its foreground is
// not seen.
testing::AssertionResult ShowsAgain(const VtermScreen& screen, const ScreenShot& shot) {
  if (screen.rows() != shot.rows || screen.columns() != shot.columns) {
    return testing::AssertionFailure() << "the screen is " << screen.columns() << "x" << screen.rows()
                                       << " instead of " << shot.columns << "x" << shot.rows;
  }
  for (int row = 0; row < shot.rows; ++row) {
    for (int column = 0; column < shot.columns; ++column) {
      const TerminalCell& before = shot.cells[static_cast<std::size_t>(row * shot.columns + column)];
      const TerminalCell now = screen.CellAt(row, column);
      const bool same =
          now.character == before.character && now.background == before.background &&
          now.other_style == before.other_style &&
          (now.character == U' ' || (now.foreground == before.foreground && now.blink == before.blink));
      if (!same) {
        return testing::AssertionFailure()
               << "row " << row + 1 << " column " << column + 1 << " shows U+" << std::hex
               << static_cast<unsigned>(now.character) << " instead of U+"
               << static_cast<unsigned>(before.character) << ", or in other colours";
      }
    }
  }
  if (screen.Cursor() != shot.cursor) {
    return testing::AssertionFailure()
           << "the cursor is at row " << screen.Cursor().row + 1 << " column " << screen.Cursor().column + 1
           << " instead of row " << shot.cursor.row + 1 << " column " << shot.cursor.column + 1;
  }
  return testing::AssertionSuccess();
}

ProgramSetup ShowSetup(TerminalSize size = kPcSize,
                       std::vector<std::string> environment = {"TERM=xterm-256color"},
                       Placement placement = Placement::kSessionLeader) {
  ProgramSetup setup;
  setup.path = RELEASE_SCREEN_PATH;
  setup.size = size;
  setup.environment = std::move(environment);
  setup.placement = placement;
  return setup;
}

// The program on a terminal of its own, judged against the model in the
// colour mode it uses there.
class ShowAgainstModel : public pty_test::ShowOnTerminal {
 public:
  ShowAgainstModel(const ProgramSetup& setup, ColourMode colours)
      : pty_test::ShowOnTerminal(setup), colours_(colours) {}

  testing::AssertionResult Shows(const TextScreen& model) const {
    const std::string differences = vterm_test::DescribeDifferences(screen, model, colours_);
    if (differences.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
  }
  testing::AssertionResult WaitsAt(const TextScreen& model) {
    // The cursor first: the whole screen is compared only where it already
    // stands right, which spares the work on a large screen.
    return WaitsShowing([&] {
      if (screen.Cursor() != model.cursor()) {
        return testing::AssertionFailure() << "the cursor is not where the model has it";
      }
      return Shows(model);
    });
  }

  // Answers the first key pause and waits until the message scene has
  // drawn its first line.
  testing::AssertionResult EnterMessageScene(const ShowPictures& pictures) {
    if (const auto waits = WaitsAt(pictures.first_key_pause); !waits) return waits;
    program.Type(" ");
    if (program.WaitUntil([&] { return !Shows(pictures.first_key_pause); }, kSceneTimeout)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the message scene did not begin";
  }

  // The rest of the show from its second key pause: the picture there, a
  // key, and the end of the show with status 0 and its last picture.
  void FinishFromTheSecondKeyPause(const ShowPictures& pictures) {
    ASSERT_TRUE(WaitsAt(pictures.second_key_pause));
    program.Type(" ");
    EXPECT_EQ(program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
    EXPECT_TRUE(Shows(pictures.end));
  }

 private:
  ColourMode colours_;
};

enum class Moment { kFirstKeyPause, kMessageScene, kSecondKeyPause };

// Brings the show to the moment: waits at the key pause, or enters the
// message scene.
testing::AssertionResult Reach(ShowAgainstModel& run, const ShowPictures& pictures, Moment moment) {
  switch (moment) {
    case Moment::kFirstKeyPause:
      return run.WaitsAt(pictures.first_key_pause);
    case Moment::kMessageScene:
      return run.EnterMessageScene(pictures);
    case Moment::kSecondKeyPause:
      if (const auto waits = run.WaitsAt(pictures.first_key_pause); !waits) return waits;
      run.program.Type(" ");
      return run.WaitsAt(pictures.second_key_pause);
  }
  return testing::AssertionFailure() << "no such moment";
}

// The suspend key stops the job with the terminal's modes given back; on
// continuing it the program repaints the screen the shell drew over, and
// the show goes on where it was, a pause keeping the time it had left.
TEST(CitizenTest, SuspendKeyStopsTheShowAndContinuingRepaintsIt) {
  struct Case {
    std::string name;
    Moment moment;
    // Keys typed before the stop, which a stop by SIGTSTP from another
    // process keeps for the show: they answer the second key pause.
    std::string typed_ahead;
  };
  const std::vector<Case> cases = {
      {"at the first key pause", Moment::kFirstKeyPause, ""},
      {"in the message scene", Moment::kMessageScene, ""},
      {"at the second key pause", Moment::kSecondKeyPause, ""},
      {"in the message scene by SIGTSTP, a key typed ahead", Moment::kMessageScene, " "},
      {"in the message scene by SIGTSTP, a long paste typed ahead", Moment::kMessageScene,
       kLongPaste},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ProgramSetup setup = ShowSetup(kPcSize, {"TERM=xterm-256color"}, Placement::kForegroundJob);
    setup.adjust_modes = pty_test::UserSettings;
    ShowAgainstModel run(setup, ColourMode::kPalette256);
    ASSERT_TRUE(Reach(run, pictures, c.moment));
    const ScreenShot before = Shoot(run.screen);

    if (c.typed_ahead.empty()) {
      run.program.Type("\x1a");
    } else {
      run.program.Type(c.typed_ahead);
      run.program.Signal(SIGTSTP);
    }
    ASSERT_TRUE(run.program.WaitForStop(kSceneTimeout));
    ASSERT_TRUE(run.program.WaitForQuiet(kQuiet, kSceneTimeout));
    EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
    // The shell's own output while the show is stopped.
    run.screen.Feed("\x1b[0m\x1b[2J\x1b[H$ ");
    run.program.Continue();

    if (!c.typed_ahead.empty()) {
      EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
      EXPECT_TRUE(run.Shows(pictures.end));
      EXPECT_EQ(run.program.UnreadInput(), 0);
      return;
    }
    switch (c.moment) {
      case Moment::kFirstKeyPause:
        ASSERT_TRUE(run.WaitsShowing([&] { return ShowsAgain(run.screen, before); }));
        run.program.Type(" ");
        run.FinishFromTheSecondKeyPause(pictures);
        break;
      case Moment::kMessageScene:
        run.FinishFromTheSecondKeyPause(pictures);
        break;
      case Moment::kSecondKeyPause:
        ASSERT_TRUE(run.WaitsShowing([&] { return ShowsAgain(run.screen, before); }));
        run.program.Type(" ");
        EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
        EXPECT_TRUE(run.Shows(pictures.end));
        break;
    }
  });
}

// Leading its own session, as under a terminal window with no shell, the
// program's process group is orphaned and the kernel does not stop it: the
// suspend key changes nothing, and keys still reach the show as before.
TEST(CitizenTest, SuspendKeyWithoutJobControlLeavesTheShowGoingOn) {
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  ShowAgainstModel run(ShowSetup(), ColourMode::kPalette256);
  ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));

  run.program.Type("\x1a");
  ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
  run.program.Type(" ");
  run.FinishFromTheSecondKeyPause(pictures);
}

// A resize at a key pause: the program repaints its model at the new size,
// rows leaving at the top when the terminal got shorter, and the show goes
// on at that size to its end.
TEST(CitizenTest, ResizeAtAKeyPauseRedrawsTheModelAtTheNewSize) {
  struct Case {
    std::string name;
    ResizeAt resize;
  };
  const std::vector<Case> cases = {
      {"larger at the first key pause", {1, {100, 30}}},
      {"smaller at the first key pause", {1, {60, 20}}},
      {"larger at the second key pause", {2, {100, 30}}},
      {"smaller at the second key pause", {2, {60, 20}}},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    const ShowPictures pictures = PicturesOfTheShow(kPcSize, c.resize);
    ShowAgainstModel run(ShowSetup(), ColourMode::kPalette256);
    ASSERT_TRUE(
        Reach(run, pictures, c.resize.key_pause == 1 ? Moment::kFirstKeyPause : Moment::kSecondKeyPause));
    const console::Size new_size{c.resize.size.columns, c.resize.size.rows};
    fake::OwnedScreen resized(
        c.resize.key_pause == 1 ? pictures.first_key_pause : pictures.second_key_pause,
        {std::max(new_size.width, kPcSize.columns), std::max(new_size.height, kPcSize.rows)});
    resized.Resize(new_size);

    run.Resize(c.resize.size);
    ASSERT_TRUE(run.WaitsAt(resized));
    run.program.Type(" ");
    if (c.resize.key_pause == 1) {
      run.FinishFromTheSecondKeyPause(pictures);
    } else {
      EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
      EXPECT_TRUE(run.Shows(pictures.end));
    }
  });
}

// The signals that end a program end it at once, by that signal, with the
// terminal's modes given back and the keys typed ahead dropped: those it
// takes at its waiting points, and those of a crash, which it answers
// wherever it is. Every signal whose default action ends a program.
TEST(CitizenTest, EndsAtOnceBySignalsWithTheModesGivenBack) {
  struct Case {
    std::string name;
    int signal_number;
    Moment moment;
    Placement placement;
    std::string typed_ahead;
  };
  std::vector<Case> cases = {
      {"SIGTERM at the first key pause", SIGTERM, Moment::kFirstKeyPause, Placement::kSessionLeader, ""},
      {"SIGTERM in the message scene", SIGTERM, Moment::kMessageScene, Placement::kSessionLeader, ""},
      {"SIGTERM to a foreground job", SIGTERM, Moment::kFirstKeyPause, Placement::kForegroundJob, ""},
      {"SIGTERM in the message scene, a long paste typed ahead", SIGTERM, Moment::kMessageScene,
       Placement::kSessionLeader, kLongPaste},
      {"SIGHUP at the first key pause, the terminal still there", SIGHUP, Moment::kFirstKeyPause,
       Placement::kSessionLeader, ""},
      {"SIGHUP in the message scene, the terminal still there", SIGHUP, Moment::kMessageScene,
       Placement::kSessionLeader, ""},
      {"SIGHUP in the message scene, a long paste typed ahead", SIGHUP, Moment::kMessageScene,
       Placement::kSessionLeader, kLongPaste},
      {"SIGQUIT in the message scene, a long paste typed ahead", SIGQUIT, Moment::kMessageScene,
       Placement::kSessionLeader, kLongPaste},
      {"SIGSEGV at the first key pause", SIGSEGV, Moment::kFirstKeyPause, Placement::kSessionLeader, ""},
      {"SIGABRT at the first key pause", SIGABRT, Moment::kFirstKeyPause, Placement::kSessionLeader, ""},
      {"SIGSEGV in the message scene, keys typed ahead", SIGSEGV, Moment::kMessageScene,
       Placement::kSessionLeader, "echo LEAKED\r"},
      {"SIGABRT in the message scene, keys typed ahead", SIGABRT, Moment::kMessageScene,
       Placement::kSessionLeader, "echo LEAKED\r"},
  };
  // The rest, each at the first key pause.
  for (const int signal_number :
       {SIGQUIT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2,
        SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX}) {
    cases.push_back({std::string(sigabbrev_np(signal_number) ? sigabbrev_np(signal_number) : "RT") +
                         " (" + std::to_string(signal_number) + ") at the first key pause",
                     signal_number, Moment::kFirstKeyPause, Placement::kSessionLeader, ""});
  }
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ProgramSetup setup = ShowSetup(kPcSize, {"TERM=xterm-256color"}, c.placement);
    setup.adjust_modes = pty_test::UserSettings;
    ShowAgainstModel run(setup, ColourMode::kPalette256);
    ASSERT_TRUE(Reach(run, pictures, c.moment));

    if (!c.typed_ahead.empty()) run.program.Type(c.typed_ahead);
    run.program.Signal(c.signal_number);
    EXPECT_EQ(run.program.WaitForExit(kGoneTimeout), ExitStatus::KilledBy(c.signal_number));
    EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
    EXPECT_TRUE(ModesUndone(run.output));
    EXPECT_EQ(run.program.UnreadInput(), 0);
  });
}

// A terminal that has stopped reading (a stalled link) while the program
// repaints the whole of a large screen: its writes wait for room in the same
// wait as its keys, so a signal to end, a crash and the interrupt key behind
// a long paste are answered at once all the same. The terminal is given
// back, the output it did not take dropped for the bytes that end the show's
// modes, and nothing typed is left for the shell.
TEST(CitizenTest, EndsAtOnceWhileTheTerminalTakesNoOutput) {
  struct Case {
    std::string name;
    int signal_number;  // sent from another process; 0: the interrupt key typed
    ExitStatus status;
  };
  const std::vector<Case> cases = {
      {"SIGTERM", SIGTERM, ExitStatus::KilledBy(SIGTERM)},
      {"SIGHUP", SIGHUP, ExitStatus::KilledBy(SIGHUP)},
      {"SIGQUIT", SIGQUIT, ExitStatus::KilledBy(SIGQUIT)},
      {"SIGSEGV", SIGSEGV, ExitStatus::KilledBy(SIGSEGV)},
      {"SIGABRT", SIGABRT, ExitStatus::KilledBy(SIGABRT)},
      {"Ctrl-C", 0, ExitStatus::Exited(255)},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ProgramSetup setup = ShowSetup();
    setup.adjust_modes = pty_test::UserSettings;
    ShowAgainstModel run(setup, ColourMode::kPalette256);
    ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));

    // Far more than the terminal holds: the repaint waits for room, and
    // nothing reads it from here on.
    run.program.Resize({console::kLargestGrid.width, console::kLargestGrid.height});
    ASSERT_TRUE(run.program.WaitForUnreadOutput(kSceneTimeout));
    run.program.Type(kLongPaste);
    if (c.signal_number == 0) {
      run.program.Type("\x03");
    } else {
      run.program.Signal(c.signal_number);
    }
    EXPECT_EQ(run.program.WaitForExitWithoutReading(kGoneTimeout), c.status);
    EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
    EXPECT_EQ(run.program.UnreadInput(), 0);
    run.program.WaitForExit(kSceneTimeout);
    EXPECT_TRUE(ModesUndone(run.output));
  });
}

// A crash by stack overflow gives the terminal back as any other crash does:
// the crash's handler has a stack of its own. Under an 8 KiB stack limit the
// program mostly overflows its stack in its set-up; whether before or after
// it sets the terminal's modes, or not at all, depends on where the kernel
// placed the stack, so it is run until an overflow has come after them.
TEST(CitizenTest, StackOverflowGivesTheTerminalBack) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "built with the address sanitizer, whose runtime needs more stack than the "
                    "limit before the program starts, and answers an overflow itself";
  }
  constexpr int kRuns = 40;
  constexpr std::size_t kStackLimit = 8 * 1024;
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  int runs = 0;
  bool after_modes_set = false;
  while (!after_modes_set && runs < kRuns) {
    ++runs;
    SCOPED_TRACE("run " + std::to_string(runs));
    ProgramSetup setup = ShowSetup();
    setup.adjust_modes = pty_test::UserSettings;
    setup.stack_limit = kStackLimit;
    ShowAgainstModel run(setup, ColourMode::kPalette256);
    ASSERT_TRUE(run.program.WaitUntil(
        [&] { return run.program.HasEnded() || run.Shows(pictures.first_key_pause); },
        kSceneTimeout));
    // The stack had room enough: the show runs as always, and is ended.
    if (!run.program.HasEnded()) continue;
    ASSERT_EQ(run.program.WaitForExit(kGoneTimeout), ExitStatus::KilledBy(SIGSEGV));
    ASSERT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
    ASSERT_TRUE(ModesUndone(run.output));
    after_modes_set = run.output.find("\x1b[?7l") != std::string::npos;
  }
  EXPECT_TRUE(after_modes_set) << "in " << kRuns
                               << " runs no overflow came after the terminal's modes were set";
}

// A resize or a stop that comes while a repaint waits for a terminal that has
// stopped reading (a stalled link) is acted on at the key pause right after
// the repaint, as when no write waited: the show is repainted at the new
// size, or stops with the terminal given back, without a key.
TEST(CitizenTest, ResizeOrStopWhileAWriteWaitsIsTakenAtTheKeyPauseAfterIt) {
  struct Case {
    std::string name;
    Placement placement;
    // Sent while the repaint waits: a new size, or else SIGTSTP.
    std::optional<TerminalSize> resize;
  };
  const std::vector<Case> cases = {
      {"a resize", Placement::kSessionLeader, TerminalSize{60, 15}},
      {"SIGTSTP", Placement::kForegroundJob, std::nullopt},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  const console::Size largest = console::kLargestGrid;
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ProgramSetup setup = ShowSetup(kPcSize, {"TERM=xterm-256color"}, c.placement);
    setup.adjust_modes = pty_test::UserSettings;
    ShowAgainstModel run(setup, ColourMode::kPalette256);
    ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
    fake::OwnedScreen model(pictures.first_key_pause, largest);
    model.Resize(largest);

    // Far more than the terminal holds: the repaint waits for room while
    // nothing reads it, and the signal comes meanwhile.
    run.Resize({largest.width, largest.height});
    ASSERT_TRUE(run.program.WaitForUnreadOutput(kSceneTimeout));
    if (c.resize) {
      // The terminal's screen keeps the large size: the repaint at the new
      // size shows at its top left, and the cursor with it, where the
      // picture of the large size has it further down.
      run.program.Resize(*c.resize);
      model.Resize({c.resize->columns, c.resize->rows});
      ASSERT_TRUE(run.WaitsShowing([&] {
        const std::string differences =
            vterm_test::DescribeDifferencesAtTopLeft(run.screen, model, ColourMode::kPalette256);
        if (differences.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << differences;
      }));
    } else {
      run.program.Signal(SIGTSTP);
      ASSERT_TRUE(run.program.WaitForStop(kSceneTimeout));
      ASSERT_TRUE(run.program.WaitForQuiet(kQuiet, kSceneTimeout));
      EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
      EXPECT_TRUE(ModesUndone(run.output));
      run.program.Continue();
      ASSERT_TRUE(run.WaitsAt(model));
    }
    // The show goes on to its end.
    const std::string before_key = run.output;
    run.program.Type(" ");
    ASSERT_TRUE(run.program.WaitUntil([&] { return run.output != before_key; }, kSceneTimeout));
    run.program.Type(" ");
    EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
  });
}

// A second stop that comes while the continued show waits for room to write
// (a terminal slow to read) is not lost: once that write is done the show
// stops again, with the terminal given back, and goes on when continued.
TEST(CitizenTest, StopWhileTheContinueWaitsToWriteStopsTheShowAgain) {
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  ProgramSetup setup = ShowSetup(kPcSize, {"TERM=xterm-256color"}, Placement::kForegroundJob);
  setup.adjust_modes = pty_test::UserSettings;
  ShowAgainstModel run(setup, ColourMode::kPalette256);
  ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
  const pid_t job = run.program.ForegroundProcessGroup();
  run.program.Type("\x1a");
  ASSERT_TRUE(run.program.WaitForStop(kSceneTimeout));
  ASSERT_TRUE(run.program.WaitForQuiet(kQuiet, kSceneTimeout));

  // Nothing more fits: the continue's first write waits for room, and the
  // suspend key comes meanwhile.
  run.program.FillOutput();
  const pty_test::ProcessRun before = pty_test::RunOf(job);
  run.program.Continue();
  ASSERT_TRUE(run.program.PollWithoutReading(
      [&] {
        const pty_test::ProcessRun now = pty_test::RunOf(job);
        return !now.stopped && now.switches > before.switches;
      },
      kSceneTimeout));
  run.program.Type("\x1a");
  ASSERT_TRUE(run.program.WaitForStop(kSceneTimeout)) << "the second stop was lost";
  ASSERT_TRUE(run.program.WaitForQuiet(kQuiet, kSceneTimeout));
  EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
  EXPECT_TRUE(ModesUndone(run.output));

  run.program.Continue();
  ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
  run.program.Type(" ");
  run.FinishFromTheSecondKeyPause(pictures);
}

// A signal to end sent to the stopped job, as a shell's kill does before it
// continues the job: the program ends by it once continued, and gives the
// terminal back its modes.
TEST(CitizenTest, SignalToEndWhileStoppedEndsTheProgramOnContinuing) {
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  ProgramSetup setup = ShowSetup(kPcSize, {"TERM=xterm-256color"}, Placement::kForegroundJob);
  setup.adjust_modes = pty_test::UserSettings;
  ShowAgainstModel run(setup, ColourMode::kPalette256);
  ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
  run.program.Type("\x1a");
  ASSERT_TRUE(run.program.WaitForStop(kSceneTimeout));

  run.program.Signal(SIGTERM);
  run.program.Continue();
  EXPECT_EQ(run.program.WaitForExit(kGoneTimeout), ExitStatus::KilledBy(SIGTERM));
  EXPECT_TRUE(SameModes(run.program.Modes(), run.program.modes_at_start()));
}

// An interactive shell on the terminal, as a user's: bash with job control,
// without start-up files or line editing (the terminal echoes what is typed,
// and the shell draws nothing but its lines), its prompt showing the last
// exit status.
ProgramSetup InteractiveShellSetup() {
  ProgramSetup setup;
  setup.path = "/bin/bash";
  setup.arguments = {"--norc", "--noprofile", "--noediting", "-i"};
  setup.size = kPcSize;
  setup.environment = {"TERM=xterm-256color", "PS1=[$?]$ ", "HISTFILE="};
  return setup;
}

// The shell's prompt after a command that ended with this status, or was
// stopped by signal status - 128.
std::string Prompt(int status) { return "[" + std::to_string(status) + "]$ "; }

// Whether the job, which ran as before says, runs again and stops once more.
bool StopsAgain(ShowAgainstModel& run, pid_t job, const pty_test::ProcessRun& before) {
  return run.program.PollUntil(
      [&] {
        const pty_test::ProcessRun now = pty_test::RunOf(job);
        return now.stopped && now.switches > before.switches;
      },
      kSceneTimeout);
}

// Whether the shell comes to its prompt after a command of that status.
bool Prompts(ShowAgainstModel& run, int status) {
  return run.program.WaitUntil([&] { return run.output.ends_with(Prompt(status)); }, kSceneTimeout);
}

// From a real interactive shell: a stop by the suspend key or from outside
// (kill -STOP), after which the shell gives the terminal its own modes, and
// fg. Every continue sets the show's modes again: a key is taken at once,
// not echoed. Continued in the background (kill -CONT), the show stops again
// before it writes anything on the shell's screen, and goes on after fg.
TEST(CitizenTest, EveryContinueSetsTheShowsModesAgain) {
  struct Case {
    std::string name;
    Moment moment;
    // SIGSTOP sent to the job, or SIGTSTP: the suspend key typed.
    int stop_signal;
    bool continued_in_background;
  };
  const std::vector<Case> cases = {
      {"kill -STOP at the first key pause, then fg", Moment::kFirstKeyPause, SIGSTOP, false},
      {"kill -STOP at the first key pause, kill -CONT, then fg", Moment::kFirstKeyPause, SIGSTOP,
       true},
      {"kill -STOP in the message scene, kill -CONT, then fg", Moment::kMessageScene, SIGSTOP, true},
      {"the suspend key at the first key pause, kill -CONT, then fg", Moment::kFirstKeyPause,
       SIGTSTP, true},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ShowAgainstModel run(InteractiveShellSetup(), ColourMode::kPalette256);
    ASSERT_TRUE(Prompts(run, 0));
    const termios shell_modes = run.program.Modes();
    run.program.Type(std::string(RELEASE_SCREEN_PATH) + "\r");
    ASSERT_TRUE(Reach(run, pictures, c.moment));
    const pid_t job = run.program.ForegroundProcessGroup();

    if (c.stop_signal == SIGSTOP) {
      ASSERT_EQ(kill(-job, SIGSTOP), 0);
    } else {
      run.program.Type("\x1a");
    }
    // The shell has the terminal back, in its own modes.
    ASSERT_TRUE(Prompts(run, 128 + c.stop_signal));
    if (c.continued_in_background) {
      const std::size_t written = run.output.size();
      const pty_test::ProcessRun before = pty_test::RunOf(job);
      ASSERT_EQ(kill(-job, SIGCONT), 0);
      ASSERT_TRUE(StopsAgain(run, job, before)) << "the show did not stop again in the background";
      EXPECT_EQ(run.output.substr(written), "");
    }
    run.program.Type("fg\r");
    if (c.moment == Moment::kFirstKeyPause) {
      ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
      run.program.Type(" ");
    }
    ASSERT_TRUE(run.WaitsAt(pictures.second_key_pause));
    run.program.Type(" ");
    EXPECT_TRUE(Prompts(run, 0));
    EXPECT_TRUE(SameModes(run.program.Modes(), shell_modes));
  });
}

// From a real interactive shell, `kill %1` on the show where it is stopped
// in the background, as on `sleep 60`: the shell sends SIGTERM and then
// SIGCONT, and the program ends by the signal, as the shell says
// ("Terminated"), without a write or a change of modes that would stop it again, the shell's
// own modes on the terminal. Stopped by the suspend key at a key pause;
// started with `&`, and so held stopped by the kernel before its first
// change of modes; continued with `bg` after the suspend key, or after a
// stop from outside (kill -STOP), and so held stopped again.
TEST(CitizenTest, KillOnTheStoppedShowEndsItAsItEndsAnyJob) {
  enum class Start { kSuspendKey, kInTheBackground, kSuspendKeyThenBg, kStopThenBg };
  struct Case {
    std::string name;
    Start start;
  };
  const std::vector<Case> cases = {
      {"after the suspend key at the first key pause", Start::kSuspendKey},
      {"after starting it with &", Start::kInTheBackground},
      {"after the suspend key and bg", Start::kSuspendKeyThenBg},
      {"after kill -STOP and bg", Start::kStopThenBg},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ShowAgainstModel run(InteractiveShellSetup(), ColourMode::kPalette256);
    ASSERT_TRUE(Prompts(run, 0));
    const termios shell_modes = run.program.Modes();
    const std::string path = RELEASE_SCREEN_PATH;
    pid_t job = 0;
    if (c.start == Start::kInTheBackground) {
      const std::size_t before_start = run.output.size();
      run.program.Type(path + " &\r");
      // The shell names the job's process, "[1] 1234", and prompts again.
      const auto named = [&] { return run.output.find("[1] ", before_start); };
      ASSERT_TRUE(run.program.WaitUntil(
          [&] { return named() != std::string::npos && run.output.ends_with(Prompt(0)); },
          kSceneTimeout));
      job = static_cast<pid_t>(std::stol(run.output.substr(named() + 4)));
    } else {
      run.program.Type(path + "\r");
      ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
      job = run.program.ForegroundProcessGroup();
      if (c.start == Start::kStopThenBg) {
        ASSERT_EQ(kill(-job, SIGSTOP), 0);
        ASSERT_TRUE(Prompts(run, 128 + SIGSTOP));
      } else {
        run.program.Type("\x1a");
        ASSERT_TRUE(Prompts(run, 128 + SIGTSTP));
      }
    }
    if (c.start == Start::kSuspendKeyThenBg || c.start == Start::kStopThenBg) {
      const pty_test::ProcessRun before = pty_test::RunOf(job);
      run.program.Type("bg\r");
      ASSERT_TRUE(Prompts(run, 0));
      ASSERT_TRUE(StopsAgain(run, job, before)) << "the show did not stop again in the background";
    } else {
      ASSERT_TRUE(run.program.PollUntil([&] { return pty_test::RunOf(job).stopped; }, kSceneTimeout))
          << "the show is not stopped";
    }

    const std::size_t before_kill = run.output.size();
    run.program.Type("kill %1\r");
    // How it ended: from the kernel, if the shell has not reaped it yet
    // when it is seen to end; else from the shell, which tells of it at a
    // prompt once it has taken the job's status (bash now and then does
    // not, when the end comes right after its kill).
    std::optional<ExitStatus> end;
    ASSERT_TRUE(run.program.PollUntil(
        [&] {
          const pty_test::ProcessRun now = pty_test::RunOf(job);
          end = now.end;
          return now.ended;
        },
        kSceneTimeout))
        << "the show did not end: " << run.output.substr(before_kill);
    if (end) {
      EXPECT_EQ(*end, ExitStatus::KilledBy(SIGTERM));
    } else {
      const auto told = [&] { return run.output.find("Terminated", before_kill) != std::string::npos; };
      for (int prompt = 0; prompt < 10 && !told(); ++prompt) {
        const std::size_t before_prompt = run.output.size();
        run.program.Type("\r");
        ASSERT_TRUE(run.program.WaitUntil(
            [&] { return run.output.size() > before_prompt && run.output.ends_with(Prompt(0)); },
            kSceneTimeout));
      }
      ASSERT_TRUE(told()) << run.output.substr(before_kill);
    }
    const std::string after_kill = run.output.substr(before_kill);
    // Nothing but the shell's lines: the show wrote nothing from the background.
    EXPECT_EQ(after_kill.find('\x1b'), std::string::npos) << after_kill;
    EXPECT_TRUE(SameModes(run.program.Modes(), shell_modes));
  });
}

// Terminals that say little or nothing of themselves: the show falls back
// to the 16 standard colours and writes every cell where it cannot count on
// erasing in colour, and draws the same pictures.
TEST(CitizenTest, DrawsTheShowWhateverTheTerminalIsCalled) {
  struct Case {
    std::string name;
    std::vector<std::string> environment;
  };
  const std::vector<Case> cases = {
      {"TERM unset", {}},
      {"a name with no description", {"TERM=no-such-terminal"}},
      {"screen: no background colour erase, 16 colours", {"TERM=screen"}},
  };
  const ShowPictures pictures = PicturesOfTheShow(kPcSize);
  RunConcurrently<Case>(cases, [&](const Case& c) {
    ShowAgainstModel run(ShowSetup(kPcSize, c.environment), ColourMode::kStandard16);
    ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
    run.program.Type(" ");
    run.FinishFromTheSecondKeyPause(pictures);
  });
}

// The smallest terminal there is and a very large one: the show runs to its
// end on either.
TEST(CitizenTest, RunsToTheEndOnTheSmallestAndAVeryLargeTerminal) {
  struct Case {
    std::string name;
    TerminalSize size;
    // The size the terminal says it has, if larger than it shows.
    std::optional<TerminalSize> said;
  };
  const std::vector<Case> cases = {
      {"1x1", {1, 1}, std::nullopt},
      {"500x200", {500, 200}, std::nullopt},
      {"65535x65535, drawn on the largest grid", {console::kLargestGrid.width, console::kLargestGrid.height},
       TerminalSize{65535, 65535}},
  };
  RunConcurrently<Case>(cases, [](const Case& c) {
    if (c.said) {
      // Drawn at the top left of the largest grid: with both keys typed
      // ahead the show runs through, and ends on the credit alone.
      ShowAgainstModel run(ShowSetup(c.size), ColourMode::kPalette256);
      run.program.Resize(*c.said);
      ASSERT_TRUE(run.program.WaitUntil([&] { return !run.output.empty(); }, kSceneTimeout));
      run.program.Type("  ");
      EXPECT_EQ(run.program.WaitForExit(kSceneTimeout), ExitStatus::Exited(0));
      fake::OwnedScreen credit({c.size.columns, c.size.rows}, console::kLightGreyOnBlack);
      credit.WriteLine(release_screen::texts::T32);
      EXPECT_TRUE(run.Shows(credit));
      return;
    }
    const ShowPictures pictures = PicturesOfTheShow(c.size);
    ShowAgainstModel run(ShowSetup(c.size), ColourMode::kPalette256);
    // On one cell a key pause looks like the screen before it: a key
    // typed early waits for the pause all the same.
    ASSERT_TRUE(run.WaitsAt(pictures.first_key_pause));
    run.program.Type(" ");
    run.FinishFromTheSecondKeyPause(pictures);
  });
}

}  // namespace
