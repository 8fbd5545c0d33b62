#include "bench/show_model.h"

#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_palette.h"
#include "tests/fake_device.h"

namespace bench {

namespace {

using console::Attribute;
using console::LineWritten;
using console::TextScreen;

// Home and erase-display: a clear leaves the cursor at the top left.
constexpr std::size_t kClearBytes = std::string_view("\x1b[H\x1b[2J").size();
constexpr std::size_t kLineEndBytes = std::string_view("\r\n").size();

std::size_t DecimalDigits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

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

// The fewest bytes a 256-colour terminal needs for what the show asked the
// device to show, and each line's due time, from the fake device's record.
class ByteCounter {
 public:
  // Each part counts its lines' due times from when it began.
  ByteCounter(ShowModel& model, std::array<console::Microseconds, kParts> part_starts)
      : model_(model), part_starts_(part_starts) {}

  void Count(const fake::Shown& shown) {
    const TextScreen& screen = shown.screen;
    switch (shown.kind) {
      case fake::Shown::kClear:
        Add(PenTo(screen.attribute()) + kClearBytes);
        break;
      case fake::Shown::kLine: {
        const LineWritten& line = shown.line;
        std::size_t bytes = 0;
        // After a scroll the text sits one row higher in the model.
        const int row = line.start.row - (line.scrolled ? 1 : 0);
        for (int column = line.start.column; row >= 0 && column < line.start.column + line.length;
             ++column) {
          const console::Cell& cell = screen.at(row, column);
          bytes += PenTo(cell.attribute) + console::kUtf8ForCp437[cell.character].length;
        }
        // The row that scrolls in shows the current attribute: the terminal needs it too.
        if (line.scrolled) bytes += PenTo(screen.attribute());
        Add(bytes + kLineEndBytes);
        model_.lines.push_back(
            {part_, std::chrono::microseconds((shown.at - part_starts_.at(part_)).count), false});
        break;
      }
      case fake::Shown::kPause:
        if (!model_.lines.empty()) model_.lines.back().paced = true;
        break;
      case fake::Shown::kKeyWait:
        ++part_;
        break;
      case fake::Shown::kAll:
        break;
    }
  }
 private:
  std::size_t PenTo(Attribute attribute) {
    if (pen_ == attribute) return 0;
    const std::size_t bytes = ColourChangeBytes(pen_, attribute);
    pen_ = attribute;
    return bytes;
  }
  void Add(std::size_t bytes) { model_.lower_bound_bytes.at(part_) += bytes; }

  ShowModel& model_;
  std::array<console::Microseconds, kParts> part_starts_;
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
  fake::FakeDevice device;
  // A key at each key pause, long after the pause begins, as a reader takes
  // some time: the parts begin when their keys come.
  const std::array<console::Microseconds, kParts> part_starts = {
      console::Microseconds{}, console::Milliseconds(10'000), console::Milliseconds(20'000)};
  device.keys = {{console::KeyCodes{' ', 0}, part_starts[1]},
                 {console::KeyCodes{' ', 0}, part_starts[2]}};
  // The program, too, starts in light grey on black.
  fake::OwnedScreen screen({kScreenColumns, kScreenRows}, console::kLightGreyOnBlack);
  model.exit_status = fake::PlayShow(device, screen).status;
  ByteCounter counter(model, part_starts);
  for (const fake::Shown& shown : device.shown) counter.Count(shown);
  return model;
}

}  // namespace bench
