#include "console/dos/pc_clock.h"

#include "console/dos/bios.h"

namespace console::dos {

namespace {

constexpr std::uint16_t kTickCount = 0x6C;  // in the BIOS data
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
// The timer chip counts 1193182 times a second; the BIOS's tick is 65536
// counts, 54925.4 microseconds. Counts to microseconds as a multiply and
// shift: the program has no 64-bit division.
constexpr std::uint32_t kMicrosecondsPerTick = 54925;

constexpr std::uint16_t kTimerData = 0x40;
constexpr std::uint16_t kTimerControl = 0x43;
// Read-back: latch channel 0's status and count together.
constexpr std::uint8_t kReadBackChannel0 = 0xC2;
constexpr std::uint8_t kOutputHigh = 0x80;

// Timer counts since the last tick. In mode 3, which the BIOS sets, the
// count runs down twice per tick, by two, with the output high in the first
// half; in mode 2 once, by one.
std::uint32_t CountsIntoTick() {
  OutPort(kTimerControl, kReadBackChannel0);
  const std::uint8_t status = InPort(kTimerData);
  const std::uint8_t low = InPort(kTimerData);
  const std::uint8_t high = InPort(kTimerData);
  const std::uint32_t count = static_cast<std::uint32_t>(high) << 8 | low;
  // The chip's count of 0 stands for 65536.
  const std::uint32_t remaining = count == 0 ? 0x10000 : count;
  switch ((status >> 1) & 0x03) {
    case 2:
      return 0x10000 - remaining;
    case 3:
      return (status & kOutputHigh ? 0 : 0x8000) + (0x10000 - remaining) / 2;
    default:
      return 0;
  }
}

}  // namespace

Microseconds PcClock::Now() {
  std::uint32_t ticks = 0;
  std::uint32_t counts = 0;
  // A tick between the two reads of the tick count makes the count unusable.
  for (;;) {
    ticks = PeekDword(kBiosData, kTickCount);
    counts = CountsIntoTick();
    if (PeekDword(kBiosData, kTickCount) == ticks) break;
  }
  if (ticks < last_ticks_) ++days_;
  last_ticks_ = ticks;
  const std::int64_t all_ticks = static_cast<std::int64_t>(days_) * kTicksPerDay + ticks;
  const Microseconds now{all_ticks * kMicrosecondsPerTick +
                         static_cast<std::int64_t>((counts * kMicrosecondsPerTick) >> 16)};
  // A tick taken late by its interrupt can make the count look early.
  if (now > last_) last_ = now;
  return last_;
}

}  // namespace console::dos
