// The PC's screen drawn by a web page, as the console core's device: the
// model's cells are handed to the page's picture of the screen, which draws
// them with the PC's glyphs and colours, and the words of each line written
// to the page's text for screen readers; keys come from the page's key events
// as the PC's codes; pauses give the page back its event loop.
#pragma once

#include <cstdint>

#include "console/device.h"
#include "console/key_queue.h"
#include "console/web/key_events.h"

namespace console {

class WebDevice final : public Device {
 public:
  // Takes the page's screen and its keys from now on; false when the page
  // gave the program no screen.
  bool Attach();

  // The page's cells no longer shown once the page has done with its screen
  // (a show disposed of, its element removed): such a write fails.
  std::uint8_t ShowClear(const TextScreen& screen) override;
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  std::uint8_t ShowAll(const TextScreen& screen) override;
  Microseconds Now() override;
  void Wait(std::optional<Microseconds> deadline, bool wake_on_key) override;
  // A break key pressed, a screen the page has done with (a repaint that
  // fails), and the time the page was hidden: the show waits there until it
  // is shown.
  DeviceEvents TakeEvents() override;
  std::optional<KeyCodes> TakeKey() override { return keys_.Pop(); }
  void DiscardKeys() override { keys_.Clear(); }
  // Tells the page the status (and the report, if any) and leaves the screen
  // as the show left it.
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

  // A key event from the page: the break key noted, or the PC's codes queued
  // (dropped when the queue is full). Whether the show takes the event.
  bool Press(const web_keys::KeyEvent& event);

 private:
  KeyQueue keys_;
  bool break_requested_ = false;
};

}  // namespace console
