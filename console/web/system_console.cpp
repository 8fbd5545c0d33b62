// The console of a web page: the text console over the page's picture of the
// PC's 80x25 colour text screen.
#include "console/system_console.h"

#include <array>

#include "console/text_console.h"
#include "console/web/web_device.h"

namespace console {

namespace {

// The page's screen is the PC's and keeps its size: the picture is fitted to
// the window instead.
constexpr Size kGrid{80, 25};

std::array<Cell, kGrid.width * kGrid.height> cells;

}  // namespace

Console& SystemConsole() {
  static WebDevice device;
  if (!device.Attach()) device.Exit(1, {});
  // The page's screen has no attribute to read: the show starts from light
  // grey on black, the PC's own start, which the page's blank screen shows.
  static TextScreen screen(cells, kGrid, kGrid, kLightGreyOnBlack);
  static TextConsole text_console(device, screen);
  return text_console;
}

}  // namespace console
