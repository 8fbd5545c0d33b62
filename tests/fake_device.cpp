/*
 * Plays the display, the keyboard and the clock for a show that runs without real delays. The Show
 * calls store the model in shown, stamped with the time the write starts, and then move now_ on by
 * write_time. Counters of clears, lines, pauses and key waits are compared with the script and
 * raise a break, a resize, a lost display or a failure status. Wait returns early on the same
 * flags that TakeEvents hands out, and TakeKey raises several of them as a key read starts.
 */
#include "tests/fake_device.h"

#include "console/text_console.h"
#include "release_screen/script.h"

namespace fake {

using console::KeyCodes;
using console::Microseconds;
using console::TextScreen;

std::uint8_t FakeDevice::ShowClear(const TextScreen& screen) {
  Record(Shown::kClear, screen);
  now_ += write_time;
  // An unset optional equals no int, so without a script the count cannot match. With fail_clear
  // at 2, the second clear fails.
  return ++clears_ == fail_clear || display_lost_ ? failure_status : 0;
}

std::uint8_t FakeDevice::ShowLine(const TextScreen& screen, const console::LineWritten& line) {
  Record(Shown::kLine, screen);
  shown.back().line = line;
  now_ += write_time;
  ++lines_;
  if (lines_ == break_after_line) break_requested_ = true;
  return lines_ == fail_line || display_lost_ ? failure_status : 0;
}

std::uint8_t FakeDevice::ShowAll(const TextScreen& screen) {
  Record(Shown::kAll, screen);
  now_ += write_time;
  return display_lost_ ? failure_status : 0;
}

void FakeDevice::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  if (!wake_on_key) {
    ++pauses_;
    if (pauses_ == break_in_pause) break_requested_ = true;
    const Microseconds until = deadline ? *deadline : now_;
    // The pause is recorded with the last shown model, so something must have been shown before
    // the first pause.
    shown.push_back({Shown::kPause, now_, OwnedScreen(*last_screen_), {}, until - now_});
    if (until > now_) now_ = until;
    return;
  }
  // A key wait: the clock moves to the next key's arrival.
  if (break_requested_ || new_size_ || (display_lost_ && !loss_reported_)) return;
  if (keys.empty()) throw ProgramEnded{-1, "waited for a key that never comes"};
  if (keys.front().arrival > now_) now_ = keys.front().arrival;
}

console::DeviceEvents FakeDevice::TakeEvents() {
  console::DeviceEvents events;
  events.break_requested = break_requested_ && !break_reported_;
  if (events.break_requested) break_reported_ = true;
  events.new_size = new_size_;
  new_size_.reset();
  events.repaint_needed = display_lost_ && !loss_reported_;
  if (events.repaint_needed) loss_reported_ = true;
  return events;
}

std::optional<KeyCodes> FakeDevice::TakeKey() {
  // The console may ask several times during one read; the flag makes that a single counted and
  // recorded key wait.
  if (!in_key_wait_) {
    in_key_wait_ = true;
    ++key_waits_;
    if (last_screen_) Record(Shown::kKeyWait, *last_screen_);
    if (key_waits_ == break_at_key_wait) break_requested_ = true;
    if (resize && resize->key_wait == key_waits_) new_size_ = resize->size;
    if (key_waits_ == display_lost_at_key_wait) display_lost_ = true;
  }
  // A break or a pending resize goes before a key, which stays queued for a later call.
  if (break_requested_ || new_size_ || keys.empty() || keys.front().arrival > now_) {
    return std::nullopt;
  }
  const KeyCodes key = keys.front().codes;
  keys.pop_front();
  in_key_wait_ = false;
  return key;
}

void FakeDevice::DiscardKeys() {
  keys.clear();
  ++discards;
}

void FakeDevice::Exit(std::uint8_t status, std::string_view report) {
  throw ProgramEnded{status, std::string(report)};
}

std::vector<const Shown*> FakeDevice::All(Shown::Kind kind) const {
  // The pointers lead into shown, so they hold only until another event is recorded.
  std::vector<const Shown*> found;
  for (const Shown& s : shown) {
    if (s.kind == kind) found.push_back(&s);
  }
  return found;
}

void FakeDevice::Record(Shown::Kind kind, const TextScreen& screen) {
  shown.push_back({kind, now_, OwnedScreen(screen)});
  last_screen_ = &screen;
  // A line or a clear ends a key read; a repaint may come in the middle of one.
  if (kind == Shown::kClear || kind == Shown::kLine) in_key_wait_ = false;
}

ProgramEnded PlayShow(FakeDevice& device, TextScreen& screen) {
  console::TextConsole text_console(device, screen);
  try {
    release_screen::RunShow(text_console);
  } catch (const ProgramEnded& ended) {
    return ended;
  }
  return {-2, "the show returned"};
}

}  // namespace fake
