// The fixture of the program tests: the built program on a pseudo-terminal
// of its own, drawing on a libvterm screen of the terminal's size.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "tests/pty_program.h"
#include "tests/vterm_screen.h"

namespace pty_test {

class ShowOnTerminal {
 public:
  explicit ShowOnTerminal(const ProgramSetup& setup);

  // Whether the program shows this and waits there: it appeared, then the
  // output went quiet, and the program still runs and shows it.
  testing::AssertionResult WaitsShowing(const std::function<testing::AssertionResult()>& shown);

  // The terminal and its screen take a new size together, as a terminal
  // window's do.
  void Resize(TerminalSize size);

  vterm_test::VtermScreen screen;
  PtyProgram program;
};

}  // namespace pty_test
