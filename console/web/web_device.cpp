#include "console/web/web_device.h"

#include <emscripten.h>

#include <array>

#include "console/web/screen_words.h"

namespace console {

namespace {

// The key event the page is handing over: its key and code strings, written
// here as UTF-8 by the press(event) the page is given, each cut to the buffer
// (no name is that long).
std::array<char, 32> event_key;
std::array<char, 32> event_code;
WebDevice* attached_device = nullptr;

// The bodies of EM_JS are JavaScript, which the C++ formatter would break.
// clang-format off

// The page's side of the program, Module.page: each function here is one of
// its calls, in web/bridge.js's order, which says what each does. The page's
// state (its visibility, whether it has done with the screen, the waits) is
// the page's; these only carry values across.

// Hands the page press(event), which writes the event's strings here and
// says whether the show takes it; false where the page gave no screen.
EM_JS(bool, page_attach, (char* key, char* code, int size), {
  const page = Module["page"];
  if (!page) return false;
  page.attach((event) => {
    stringToUTF8(event.key, key, size);
    stringToUTF8(event.code, code, size);
    return !!Module["_web_key_pressed"](event.shiftKey, event.ctrlKey, event.altKey,
                                        event.getModifierState("AltGraph"), event.metaKey);
  });
  return true;
});

EM_JS(bool, page_show, (const Cell* cells, int count, int cursor_row, int cursor_column, bool scrolled), {
  return Module["page"].show(HEAPU8.subarray(cells, cells + count * 2), cursor_row, cursor_column, scrolled);
});

EM_JS(void, page_say, (const char* text, int length), {
  Module["page"].say(UTF8ToString(text, length));
});

EM_JS(bool, page_has_news, (), { return Module["page"].hasNews(); });

EM_ASYNC_JS(void, page_wait, (double deadline_milliseconds), {
  await Module["page"].wait(deadline_milliseconds);
});

EM_JS(bool, page_hidden, (), { return Module["page"].hidden(); });

EM_ASYNC_JS(void, page_until_shown, (), { await Module["page"].untilShown(); });

EM_JS(double, page_take_stopped, (), { return Module["page"].takeStopped(); });

EM_JS(bool, page_take_gone, (), { return Module["page"].takeGone(); });

// The program then waits for ever, as ending the runtime inside a wait cannot
// be done cleanly.
EM_ASYNC_JS(void, page_end, (int status, const char* report, int length), {
  const page = Module["page"];
  if (page) page.end(status, UTF8ToString(report, length));
  await new Promise(() => {});
});

EM_JS(double, web_now_milliseconds, (), { return performance.now(); });

EM_JS(void, web_report_error, (const char* message), { console.error(UTF8ToString(message)); });

// clang-format on

std::uint8_t Shown(bool shown) { return shown ? 0 : kWriteFailed; }

// Hands the page every cell and the cursor; scrolled says the screen moved up
// a row first, which the page moves as a whole rather than drawing again.
std::uint8_t ShowCells(const TextScreen& screen, bool scrolled) {
  static_assert(sizeof(Cell) == 2, "the page takes each cell as its character and attribute bytes");
  const Position cursor = screen.cursor();
  return Shown(page_show(&screen.at(0, 0), screen.width() * screen.height(), cursor.row, cursor.column, scrolled));
}

}  // namespace

bool WebDevice::Attach() {
  if (!page_attach(event_key.data(), event_code.data(), static_cast<int>(event_key.size()))) {
    web_report_error("release_screen: the page has no screen for the show");
    return false;
  }
  attached_device = this;
  return true;
}

std::uint8_t WebDevice::ShowClear(const TextScreen& screen) { return ShowCells(screen, false); }

std::uint8_t WebDevice::ShowLine(const TextScreen& screen, const LineWritten& line) {
  const std::uint8_t status = ShowCells(screen, line.scrolled);
  if (status == 0) {
    const ScreenWords words = ScreenWords::OfLine(screen, line);
    if (!words.text().empty()) page_say(words.text().data(), static_cast<int>(words.text().size()));
  }
  return status;
}

std::uint8_t WebDevice::ShowAll(const TextScreen& screen) { return ShowCells(screen, false); }

Microseconds WebDevice::Now() {
  return {static_cast<std::int64_t>(web_now_milliseconds() * 1000.0)};
}

void WebDevice::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  if (break_requested_ || (wake_on_key && !keys_.empty()) || page_has_news()) return;
  page_wait(deadline ? static_cast<double>(deadline->count) / 1000.0 : -1.0);
}

DeviceEvents WebDevice::TakeEvents() {
  DeviceEvents events;
  // Nobody sees what is drawn while the page is hidden: the show stops
  // there, as on a terminal, and a pause keeps its remaining time.
  if (page_hidden()) page_until_shown();
  events.stopped = {static_cast<std::int64_t>(page_take_stopped() * 1000.0)};
  events.break_requested = break_requested_;
  break_requested_ = false;
  // A screen the page has done with no longer shows the model: the repaint
  // asked for fails as a write, which a key wait too ends on.
  events.repaint_needed = page_take_gone();
  return events;
}

void WebDevice::Exit(std::uint8_t status, std::string_view report) {
  page_end(status, report.data(), static_cast<int>(report.size()));
  __builtin_trap();
}

bool WebDevice::Press(const web_keys::KeyEvent& event) {
  if (web_keys::IsBreakKey(event)) {
    break_requested_ = true;
    return true;
  }
  const std::optional<KeyCodes> codes = web_keys::PcKeyCodes(event);
  if (codes) keys_.Push(*codes);
  return codes.has_value();
}

}  // namespace console

// Called by the page for each key event while the program waits (never while
// it runs: the page has one thread), with the event's strings in event_key and
// event_code. Whether the show takes the event.
extern "C" EMSCRIPTEN_KEEPALIVE bool web_key_pressed(bool shift, bool ctrl, bool alt, bool alt_graph,
                                                     bool meta) {
  using console::event_code;
  using console::event_key;
  return console::attached_device->Press(
      {event_key.data(), event_code.data(), shift, ctrl, alt, alt_graph, meta});
}
