// The console of a web page: the text console over the page's xterm.js
// terminal, an 80x25 grid in 24-bit colour.
#include <array>

#include <emscripten.h>

#include "console/ansi/ansi_terminal.h"
#include "console/system_console.h"
#include "console/text_console.h"
#include "console/web/web_transport.h"

namespace console {

namespace {

// The page's terminal is made 80x25 and keeps that size: the font is fitted
// to the window instead.
constexpr Size kGrid{80, 25};

std::array<Cell, kGrid.width * kGrid.height> cells;

EM_JS(void, web_report_error, (const char* message), { console.error(UTF8ToString(message)); });

}  // namespace

Console& SystemConsole() {
  static WebTransport transport;
  if (!transport.Attach()) {
    web_report_error("release_screen: the page has no terminal for the show");
    transport.Exit(1, {});
  }
  // The terminal's own cells have no attribute to read: the show starts from
  // light grey on black, the PC's own start, and the page's colours match it.
  static TextScreen screen(cells, kGrid, kGrid, kLightGreyOnBlack);
  // xterm.js shows 24-bit colour exactly and fills erased and scrolled-in
  // cells with the current background.
  static AnsiTerminal terminal(transport, {ColourMode::kTrueColour, true});
  static TextConsole text_console(terminal, screen);
  return text_console;
}

}  // namespace console
