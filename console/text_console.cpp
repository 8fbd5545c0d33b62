#include "console/text_console.h"

namespace console {

namespace {

// What the break key leaves at the cursor, as a PC console echoes it.
constexpr ScreenText kBreakEcho = "^C";

// Appends text to a fixed buffer, cutting what does not fit.
class ReportBuffer {
 public:
  void Append(std::string_view part) {
    for (const char c : part) {
      if (length_ < sizeof(bytes_)) bytes_[length_++] = c;
    }
  }
  void AppendNumber(unsigned value, int digits) {
    char reversed[10];
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while ((value != 0 || count < digits) && count < 10);
    while (count > 0) Append({&reversed[--count], 1});
  }
  std::string_view text() const { return {bytes_, length_}; }

 private:
  char bytes_[160];
  std::size_t length_ = 0;
};

}  // namespace

void TextConsole::ClearScreen() {
  screen_.Clear();
  KeepFirstFailure(device_.ShowClear(screen_));
}

void TextConsole::SetForeground(Colour colour) { screen_.SetForeground(colour); }

void TextConsole::SetBackground(Colour colour) { screen_.SetBackground(colour); }

void TextConsole::WriteLine(ScreenText text) {
  const LineWritten line = screen_.WriteLine(text);
  KeepFirstFailure(device_.ShowLine(screen_, line));
  ActOnBreak();
}

void TextConsole::Pause(std::uint16_t milliseconds) {
  const Microseconds length = Milliseconds(milliseconds);
  const Microseconds now = device_.Now();
  // Counted from the beat while that keeps the pace; when far behind it (the
  // screen's first pause, or after a stop), from now.
  Microseconds deadline = beat_ && *beat_ + length > now ? *beat_ + length : now + length;
  while (device_.Now() < deadline) {
    device_.Wait(deadline, false);
    // A stop does not eat into the pause: it keeps its remaining time.
    deadline += AttendToDevice();
  }
  beat_ = deadline;
}

std::uint8_t TextConsole::ReadKeyCode() {
  std::uint8_t code = 0;
  if (pending_scan_code_) {
    code = *pending_scan_code_;
    pending_scan_code_.reset();
  } else {
    std::optional<KeyCodes> key;
    for (;;) {
      // The break wins over a queued key, and is the one thing that ends a
      // wait without a key.
      ActOnBreak();
      key = device_.TakeKey();
      if (key) break;
      // A display that took no repaint shows nothing a key would answer: the
      // wait ends, and the show's next line write reports the failure.
      if (output_status_ != 0) return 0;
      device_.Wait(std::nullopt, true);
    }
    beat_ = device_.Now();
    code = key->character;
    if (code == 0) pending_scan_code_ = key->scan_code;
  }
  ActOnBreak();
  return code;
}

// A device's Exit does not return; should one ever, the program must not run on.
void TextConsole::EndProgram(std::uint8_t status) {
  device_.Exit(status, {});
  __builtin_trap();
}

void TextConsole::EndWithRuntimeError(std::uint8_t status, Place place) {
  ReportBuffer report;
  report.Append("Runtime error ");
  report.AppendNumber(status, 3);
  report.Append(" at ");
  report.Append(place.scene);
  report.Append(" line ");
  report.AppendNumber(static_cast<unsigned>(place.line), 1);
  report.Append(".\n");
  device_.Exit(status, report.text());
  __builtin_trap();
}

void TextConsole::KeepFirstFailure(std::uint8_t status) {
  if (output_status_ == 0) output_status_ = status;
}

Microseconds TextConsole::AttendToDevice() {
  const DeviceEvents events = device_.TakeEvents();
  if (events.break_requested) break_requested_ = true;
  bool show_all = events.repaint_needed;
  if (events.new_size && *events.new_size != screen_.size()) {
    screen_.Resize(*events.new_size);
    show_all = true;
  }
  if (show_all) KeepFirstFailure(device_.ShowAll(screen_));
  return events.stopped;
}

void TextConsole::ActOnBreak() {
  AttendToDevice();
  if (!break_requested_) return;
  device_.DiscardKeys();
  const LineWritten line = screen_.WriteLine(kBreakEcho);
  device_.ShowLine(screen_, line);
  device_.Exit(kBreakStatus, {});
  __builtin_trap();
}

}  // namespace console
