/*
 * Feeds what the program writes into a screen model, so tests judge the picture, not the bytes.
 */
#include "tests/show_on_terminal.h"

namespace pty_test {

// The sink writes to `screen`, which is declared before `program` and so outlives it.
ShowOnTerminal::ShowOnTerminal(const ProgramSetup& setup)
    : screen(setup.size.rows, setup.size.columns),
      program(setup, [this](std::string_view bytes) { screen.Feed(bytes); }) {}

testing::AssertionResult ShowOnTerminal::WaitsShowing(
    const std::function<testing::AssertionResult()>& shown) {
  if (!program.WaitUntil([&] { return static_cast<bool>(shown()); }, kSceneTimeout)) {
    return testing::AssertionFailure() << "the picture did not appear: " << shown().message();
  }
  if (!program.WaitForQuiet(kQuiet, kSceneTimeout)) {
    return testing::AssertionFailure() << "the output did not stop";
  }
  if (program.HasEnded()) return testing::AssertionFailure() << "the program ended";
  // Output read while waiting for quiet may have changed the picture, so it is checked again.
  if (const auto still = shown(); !still) {
    return testing::AssertionFailure() << "the program drew on: " << still.message();
  }
  return testing::AssertionSuccess();
}

void ShowOnTerminal::Resize(TerminalSize size) {
  // The model changes first, ready for what the program redraws on SIGWINCH.
  screen.Resize(size.rows, size.columns);
  program.Resize(size);
}

}  // namespace pty_test
