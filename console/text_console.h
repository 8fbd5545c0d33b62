// The console operations over the text-screen model, on any Device: the model
// takes each operation's effect and the device makes the display show it.
// Pacing, the two-code keys, the break request and what the device reports
// (a new size, a display to repaint, a stop) are handled here, the same for
// every machine.
#pragma once

#include <optional>

#include "console/console.h"
#include "console/device.h"
#include "console/text_screen.h"

namespace console {

class TextConsole final : public Console {
 public:
  TextConsole(Device& device, TextScreen& screen) : device_(device), screen_(screen) {}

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
  // Takes what the device reports: a new size for the model, a repaint, a
  // break to act on later. Returns how long the program was stopped.
  Microseconds AttendToDevice();
  // Ends the program if the break key has been pressed.
  void ActOnBreak();

  Device& device_;
  TextScreen& screen_;
  std::uint8_t output_status_ = 0;
  bool break_requested_ = false;
  std::optional<std::uint8_t> pending_scan_code_;
  // When the last pause ended or the last key came: the next pause counts
  // from it, so that paced lines keep their beat however long each write takes.
  std::optional<Microseconds> beat_;
};

}  // namespace console
