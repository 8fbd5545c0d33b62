// The one fake device of the tests and the benchmark: a clock that moves only
// when the show waits or a write takes time, scripted keys, a scripted break,
// write failure or resize, and a record of everything the display was asked
// to show with the model as it was then. Exit throws ProgramEnded, so that the
// caller regains control where the program would end.
#pragma once

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/text_screen.h"
#include "tests/owned_screen.h"

namespace console {

// Times in test failures, in milliseconds.
inline void PrintTo(Microseconds time, std::ostream* out) { *out << time.count / 1000.0 << " ms"; }

}  // namespace console

namespace fake {

struct ProgramEnded {
  int status;
  std::string report;
};

struct ScriptedKey {
  console::KeyCodes codes;
  console::Microseconds arrival;  // since the show started
};

// One thing the display was asked to show, or a wait, and the model then.
struct Shown {
  enum Kind { kClear, kLine, kAll, kKeyWait, kPause } kind;
  console::Microseconds at;  // since the show started
  OwnedScreen screen;
  console::LineWritten line{};         // for kLine
  console::Microseconds pause{};       // for kPause: how long it waits
};

class FakeDevice final : public console::Device {
 public:
  // A model's size change at the start of a key wait (1 for the first).
  struct ResizeAt {
    int key_wait;
    console::Size size;
  };

  // The script, set before the show runs. Counts start at 1.
  std::deque<ScriptedKey> keys;
  std::optional<int> break_at_key_wait;
  std::optional<int> break_after_line;  // the break key while this line is shown
  std::optional<int> break_in_pause;
  std::optional<int> fail_line;
  std::optional<int> fail_clear;
  std::optional<ResizeAt> resize;
  // The display gone at the start of this key wait: a repaint is asked for,
  // and every write fails from then on.
  std::optional<int> display_lost_at_key_wait;
  console::Microseconds write_time{};  // how long each write takes
  std::uint8_t failure_status = 160;

  // What happened, in order.
  std::vector<Shown> shown;
  int discards = 0;

  std::uint8_t ShowClear(const console::TextScreen& screen) override;
  std::uint8_t ShowLine(const console::TextScreen& screen, const console::LineWritten& line) override;
  std::uint8_t ShowAll(const console::TextScreen& screen) override;
  console::Microseconds Now() override { return now_; }
  void Wait(std::optional<console::Microseconds> deadline, bool wake_on_key) override;
  console::DeviceEvents TakeEvents() override;
  std::optional<console::KeyCodes> TakeKey() override;
  void DiscardKeys() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

  // The recorded events of one kind, in order.
  std::vector<const Shown*> All(Shown::Kind kind) const;

 private:
  void Record(Shown::Kind kind, const console::TextScreen& screen);

  console::Microseconds now_{};
  const console::TextScreen* last_screen_ = nullptr;
  bool break_requested_ = false;
  bool break_reported_ = false;
  std::optional<console::Size> new_size_;
  bool display_lost_ = false;
  bool loss_reported_ = false;
  // A key read is under way: its wait has been recorded.
  bool in_key_wait_ = false;
  int clears_ = 0, lines_ = 0, pauses_ = 0, key_waits_ = 0;
};

// Plays the whole show on the text console over the device and the screen,
// and tells how it ended ({-2, ...} should the show ever return).
ProgramEnded PlayShow(FakeDevice& device, console::TextScreen& screen);

}  // namespace fake
