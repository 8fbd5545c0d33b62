#include "bench/show_model.h"

#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_palette.h"
#include "console/device.h"
#include "console/text_console.h"
#include "release_screen/script.h"

namespace bench {

namespace {

using console::Attribute;
using console::LineWritten;
using console::TextScreen;
using Clock = console::Terminal::Clock;

// Home and erase-display: a clear leaves the cursor at the top left.
constexpr std::size_t kClearBytes = std::string_view("\x1b[H\x1b[2J").size();
constexpr std::size_t kLineEndBytes = std::string_view("\r\n").size();

std::size_t DecimalDigits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

std::size_t Utf8Bytes(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// The shortest SGR sequence that sets what changed from `from` to `to` in
// 256-colour mode ("\x1b[38;5;229;48;5;19m"); every colour from an unknown pen.
std::size_t ColourChangeBytes(std::optional<Attribute> from, Attribute to) {
  std::size_t parameters = 0;
  std::size_t bytes = std::string_view("\x1b[m").size();
  const auto add = [&](std::size_t length) {
    bytes += length + (parameters++ > 0 ? 1 : 0);
  };
  const int foreground = to & 0x0F;
  const int background = (to >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0;
  if (!from || (*from & 0x0F) != foreground) {
    add(std::string_view("38;5;").size() + DecimalDigits(console::kPalette256ForPc[foreground]));
  }
  if (!from || ((*from >> 4) & 0x07) != background) {
    add(std::string_view("48;5;").size() + DecimalDigits(console::kPalette256ForPc[background]));
  }
  if (from ? ((*from & 0x80) != 0) != blink : blink) add(blink ? 1 : 2);  // "5" or "25"
  return bytes;
}

// What Exit throws, to get control back where the program would end.
struct ShowEnded {
  int status;
};

// A terminal that shows nothing and counts instead: the lower bound of bytes
// for what it is asked to show, and each line's due time on a fake clock.
class CountingTerminal final : public console::Terminal {
 public:
  explicit CountingTerminal(ShowModel& model) : model_(model) {}

  std::uint8_t ShowClear(const TextScreen& screen) override {
    Count(PenTo(screen.attribute()) + kClearBytes);
    return 0;
  }
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override {
    std::size_t bytes = 0;
    // After a scroll the text sits one row higher in the model.
    const int row = line.start.row - (line.scrolled ? 1 : 0);
    for (int column = line.start.column; row >= 0 && column < line.start.column + line.length;
         ++column) {
      const console::Cell& cell = screen.at(row, column);
      bytes += PenTo(cell.attribute) + Utf8Bytes(console::kCp437[cell.character].code_point);
    }
    // The row that scrolls in shows the current attribute: the terminal needs it too.
    if (line.scrolled) bytes += PenTo(screen.attribute());
    Count(bytes + kLineEndBytes);
    model_.lines.push_back({part_, now_ - part_start_, false});
    return 0;
  }
  Clock::time_point Now() override { return now_; }
  void SleepUntil(Clock::time_point deadline) override {
    if (!model_.lines.empty()) model_.lines.back().paced = true;
    if (deadline > now_) now_ = deadline;
  }
  std::optional<console::KeyCodes> WaitForKey() override {
    // Some time passes at a key pause, as it does for a reader.
    now_ += std::chrono::seconds(1);
    part_start_ = now_;
    ++part_;
    return console::KeyCodes{' ', 0};
  }
  bool BreakRequested() override { return false; }
  void DiscardKeys() override {}
  [[noreturn]] void Exit(std::uint8_t status, std::string_view) override {
    throw ShowEnded{status};
  }

 private:
  std::size_t PenTo(Attribute attribute) {
    if (pen_ == attribute) return 0;
    const std::size_t bytes = ColourChangeBytes(pen_, attribute);
    pen_ = attribute;
    return bytes;
  }
  void Count(std::size_t bytes) { model_.lower_bound_bytes.at(part_) += bytes; }

  ShowModel& model_;
  Clock::time_point now_{};
  Clock::time_point part_start_{};
  std::size_t part_ = 0;
  std::optional<Attribute> pen_;
};

}  // namespace

std::array<std::size_t, kKeyPauses> ShowModel::LinesBeforeKeyPauses() const {
  std::array<std::size_t, kKeyPauses> counts{};
  for (const ModelLine& line : lines) {
    for (std::size_t pause = line.part; pause < kKeyPauses; ++pause) ++counts[pause];
  }
  return counts;
}

ShowModel PlayShowOnModel() {
  ShowModel model;
  CountingTerminal terminal(model);
  // The program, too, starts in light grey on black.
  TextScreen screen(kScreenColumns, kScreenRows, console::kLightGreyOnBlack);
  console::TextConsole text_console(terminal, screen);
  try {
    release_screen::RunShow(text_console);
  } catch (const ShowEnded& ended) {
    model.exit_status = ended.status;
  }
  return model;
}

}  // namespace bench
