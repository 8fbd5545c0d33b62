#include "console/text_console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace console {

namespace {

// What the break key leaves at the cursor, as a PC console echoes it.
constexpr ScreenText kBreakEcho = "^C";
constexpr std::uint8_t kBreakStatus = 255;

}  // namespace

void TextConsole::ClearScreen() {
  screen_.Clear();
  KeepFirstFailure(terminal_.ShowClear(screen_));
}

void TextConsole::SetForeground(Colour colour) { screen_.SetForeground(colour); }

void TextConsole::SetBackground(Colour colour) { screen_.SetBackground(colour); }

void TextConsole::WriteLine(ScreenText text) {
  const LineWritten line = screen_.WriteLine(text);
  KeepFirstFailure(terminal_.ShowLine(screen_, line));
  ActOnBreak();
}

void TextConsole::Pause(std::uint16_t milliseconds) {
  const std::chrono::milliseconds length{milliseconds};
  const auto now = terminal_.Now();
  // Counted from the beat while that keeps the pace; when far behind it (the
  // screen's first pause, or after a stop), from now.
  const auto start = beat_ && *beat_ + length > now ? *beat_ : now;
  beat_ = start + length;
  terminal_.SleepUntil(*beat_);
}

std::uint8_t TextConsole::ReadKeyCode() {
  std::uint8_t code = 0;
  if (pending_scan_code_) {
    code = *pending_scan_code_;
    pending_scan_code_.reset();
  } else {
    const std::optional<KeyCodes> key = terminal_.WaitForKey();
    beat_ = terminal_.Now();
    // The break wins over a queued key, and is the one thing that ends a wait
    // without a key.
    ActOnBreak();
    code = key.value().character;
    if (code == 0) pending_scan_code_ = key->scan_code;
  }
  ActOnBreak();
  return code;
}

// A terminal's Exit does not return; should one ever, the program must not run on.
void TextConsole::EndProgram(std::uint8_t status) {
  terminal_.Exit(status, {});
  std::abort();
}

void TextConsole::EndWithRuntimeError(std::uint8_t status, Place place) {
  // "Runtime error NNN at PLACE." with the status as three digits.
  std::array<char, 160> report{};
  char* out = report.data();
  const auto append = [&](std::string_view part) {
    const std::size_t room = static_cast<std::size_t>(report.data() + report.size() - out);
    const std::size_t length = part.size() < room ? part.size() : room;
    out = std::copy_n(part.data(), length, out);
  };
  const std::array<char, 3> digits = {static_cast<char>('0' + status / 100),
                                      static_cast<char>('0' + status / 10 % 10),
                                      static_cast<char>('0' + status % 10)};
  append("Runtime error ");
  append({digits.data(), digits.size()});
  append(" at ");
  append(place.scene);
  append(" line ");
  std::array<char, 12> line{};
  const auto [end, error] = std::to_chars(line.data(), line.data() + line.size(), place.line);
  append({line.data(), error == std::errc{} ? static_cast<std::size_t>(end - line.data()) : 0});
  append(".\n");
  terminal_.Exit(status, {report.data(), static_cast<std::size_t>(out - report.data())});
  std::abort();
}

void TextConsole::KeepFirstFailure(std::uint8_t status) {
  if (output_status_ == 0) output_status_ = status;
}

void TextConsole::ActOnBreak() {
  if (!terminal_.BreakRequested()) return;
  terminal_.DiscardKeys();
  const LineWritten line = screen_.WriteLine(kBreakEcho);
  terminal_.ShowLine(screen_, line);
  terminal_.Exit(kBreakStatus, {});
}

}  // namespace console
