// The console operations over the text-screen model, on any Terminal: the
// model takes each operation's effect and the terminal makes the display show
// it. Pacing, the two-code keys and the break request are handled here, the
// same for every machine.
#pragma once

#include <optional>

#include "console/console.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace console {

class TextConsole final : public Console {
 public:
  TextConsole(Terminal& terminal, TextScreen& screen) : terminal_(terminal), screen_(screen) {}

  void ClearScreen() override;
  void SetForeground(Colour colour) override;
  void SetBackground(Colour colour) override;
  void WriteLine(ScreenText text) override;
  void Pause(std::uint16_t milliseconds) override;
  std::uint8_t ReadKeyCode() override;
  std::uint8_t OutputStatus() const override { return output_status_; }
  [[noreturn]] void EndProgram(std::uint8_t status) override;
  [[noreturn]] void EndWithRuntimeError(std::uint8_t status, Place place) override;

 private:
  void KeepFirstFailure(std::uint8_t status);
  // Ends the program if the break key has been pressed.
  void ActOnBreak();

  Terminal& terminal_;
  TextScreen& screen_;
  std::uint8_t output_status_ = 0;
  std::optional<std::uint8_t> pending_scan_code_;
  // When the last pause ended or the last key came: the next pause counts
  // from it, so that paced lines keep their beat however long each write takes.
  std::optional<Terminal::Clock::time_point> beat_;
};

}  // namespace console
