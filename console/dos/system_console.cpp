// The console of a PC under DOS: the colour text screen, 80x25, as the
// program finds it.
#include "console/system_console.h"

#include <array>

#include "console/dos/bios.h"
#include "console/dos/dos_device.h"
#include "console/dos/dos_session.h"
#include "console/text_console.h"

namespace console {

namespace {

constexpr Size kGrid{80, 25};
constexpr std::uint8_t kColourText80x25 = 3;
constexpr std::uint16_t kRowsLessOne = 0x84;  // in the BIOS data, EGA and later
constexpr std::uint16_t kKeyboardFlags = 0x96;
constexpr std::uint8_t kEnhancedKeyboard = 0x10;
constexpr Attribute kBlink = 0x80;

std::array<Cell, kGrid.width * kGrid.height> cells;

bool IsColourText80x25(const dos::VideoState& state) {
  const std::uint8_t rows_less_one = dos::PeekByte(dos::kBiosData, kRowsLessOne);
  return (state.mode & 0x7F) == kColourText80x25 && state.columns == kGrid.width &&
         state.page == 0 && (rows_less_one == 0 || rows_less_one == kGrid.height - 1);
}

[[noreturn]] void NoConsole() {
  constexpr std::string_view kMessage = "release_screen: needs a colour text screen of 80x25\r\n";
  dos::WriteHandle(2, kMessage.data(), kMessage.size());
  dos::Terminate(1);
}

}  // namespace

Console& SystemConsole() {
  // A graphics mode, another text mode or another page: the colour text
  // mode, which the BIOS sets up cleared in light grey on black.
  if (!IsColourText80x25(dos::GetVideoState())) {
    dos::Video(kColourText80x25);
    if (!IsColourText80x25(dos::GetVideoState())) NoConsole();
  }
  // AH=08h: the character and attribute under the cursor. The screen and
  // the cursor stay as found until the show's first clear.
  const auto under_cursor = static_cast<Attribute>(dos::Video(0x0800) >> 8);
  static TextScreen screen(cells, kGrid, kGrid, static_cast<Attribute>(under_cursor & ~kBlink));
  static dos::DosSession session;
  session.Take();
  const bool enhanced = (dos::PeekByte(dos::kBiosData, kKeyboardFlags) & kEnhancedKeyboard) != 0;
  static dos::DosDevice device(session, enhanced ? 0x10 : 0x00);
  static TextConsole text_console(device, screen);
  return text_console;
}

}  // namespace console
