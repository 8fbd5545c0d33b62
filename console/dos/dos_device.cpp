#include "console/dos/dos_device.h"

#include "console/dos/bios.h"
#include "console/dos/bios_key.h"

namespace console::dos {

namespace {

// The keyboard BIOS's queue: offsets of its head and tail in the BIOS data.
constexpr std::uint16_t kKeyQueueHead = 0x1A;
constexpr std::uint16_t kKeyQueueTail = 0x1C;

// Cells row by row from (row, column) on, to the same cells of the screen,
// which is as wide as the model.
void CopyToScreen(const TextScreen& screen, int row, int column, int count) {
  const int first = row * screen.width() + column;
  CopyWordsOut(kColourText, static_cast<std::uint16_t>(first * 2), &screen.at(row, column),
               static_cast<std::uint16_t>(count));
}

void PlaceCursor(Position cursor) {
  Video(0x0200, 0, 0, static_cast<std::uint16_t>(cursor.row << 8 | cursor.column));
}

}  // namespace

// Nothing on this screen can fail: the cells are memory and the cursor a
// BIOS call without an error.
std::uint8_t DosDevice::ShowClear(const TextScreen& screen) { return ShowAll(screen); }

std::uint8_t DosDevice::ShowLine(const TextScreen& screen, const LineWritten& line) {
  if (line.scrolled) return ShowAll(screen);
  CopyToScreen(screen, line.start.row, line.start.column, line.length);
  PlaceCursor(screen.cursor());
  return 0;
}

std::uint8_t DosDevice::ShowAll(const TextScreen& screen) {
  CopyToScreen(screen, 0, 0, screen.width() * screen.height());
  PlaceCursor(screen.cursor());
  return 0;
}

void DosDevice::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  for (;;) {
    if (dos_break_requested != 0 || (wake_on_key && KeyQueued(key_function_))) return;
    const Microseconds now = clock_.Now();
    if (deadline && now >= *deadline) return;
    // The BIOS waits to the millisecond; a break meanwhile is acted on at the
    // next write, so the wait need not end for it.
    if (deadline && !wake_on_key) {
      const std::int64_t left = (*deadline - now).count;
      if (BiosWait(left > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(left))) return;
    }
    // For a key, or where the BIOS cannot wait: until the next interrupt.
    Halt();
  }
}

DeviceEvents DosDevice::TakeEvents() {
  DisableInterrupts();
  const bool requested = dos_break_requested != 0;
  dos_break_requested = 0;
  EnableInterrupts();
  DeviceEvents events;
  events.break_requested = requested;
  return events;
}

std::optional<KeyCodes> DosDevice::TakeKey() {
  if (!KeyQueued(key_function_)) return std::nullopt;
  return KeyCodesFromBios(ReadKey(key_function_));
}

void DosDevice::DiscardKeys() {
  DisableInterrupts();
  PokeWord(kBiosData, kKeyQueueHead, PeekWord(kBiosData, kKeyQueueTail));
  EnableInterrupts();
}

// The keys the show did not take were typed for it, not for the shell: they
// go before DOS's break checking is back, which would look among them.
void DosDevice::Exit(std::uint8_t status, std::string_view report) {
  DiscardKeys();
  session_.GiveBack();
  if (!report.empty()) {
    WriteHandle(1, report.data(), static_cast<std::uint16_t>(report.size()));
  }
  Terminate(status);
}

}  // namespace console::dos
