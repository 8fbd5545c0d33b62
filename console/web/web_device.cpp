#include "console/web/web_device.h"

#include <emscripten.h>

#include <array>

#include "console/web/screen_words.h"

namespace console {

namespace {

// The key event the page is handing over: its key and code strings, written
// here by the page as UTF-8, each cut to the buffer (no name is that long).
std::array<char, 32> event_key;
std::array<char, 32> event_code;
WebDevice* attached_device = nullptr;

// The bodies of EM_JS are JavaScript, which the C++ formatter would break.
// clang-format off

// The page's side is Module.display, its picture of the screen: show(cells,
// cursorRow, cursorColumn, scrolled) draws the cells (the code page 437 byte,
// then the attribute, row by row), the screen first moved up a row if
// scrolled, and says whether the page still shows them; say(text) adds a line
// of words for screen readers; gone is set
// once the page has done with the screen; connect(program) hands the page the
// program's side: press(event), which hands over a key event and says whether
// the show takes it, and wake(), for the page to tell of news; end(status,
// report) tells the end. The device's own state is in Module.releaseDevice:
// the waker of a waiting program, and the page's visibility: while the page
// is hidden the show is stopped, hiddenSince is when it went, stoppedFor the
// time hidden not yet reported, and shown the waker of a program held there.
EM_JS(bool, web_attach, (char* key, char* code, int size), {
  const display = Module["display"];
  if (!display) return false;
  const device = { wake: null, goneTold: false, hiddenSince: null, stoppedFor: 0, shown: null };
  Module.releaseDevice = device;
  const wake = () => { if (device.wake) device.wake(); };
  display.connect({
    press(event) {
      stringToUTF8(event.key, key, size);
      stringToUTF8(event.code, code, size);
      const taken = Module["_web_key_pressed"](event.shiftKey, event.ctrlKey, event.altKey,
                                               event.getModifierState("AltGraph"), event.metaKey);
      if (taken) wake();
      return !!taken;
    },
    wake,
  });
  const visibilityChanged = () => {
    if (document.visibilityState === "hidden") {
      if (device.hiddenSince === null) device.hiddenSince = performance.now();
      wake();
    } else if (device.hiddenSince !== null) {
      device.stoppedFor += performance.now() - device.hiddenSince;
      device.hiddenSince = null;
      if (device.shown) device.shown();
    }
  };
  document.addEventListener("visibilitychange", visibilityChanged);
  device.unwatchVisibility = () => document.removeEventListener("visibilitychange", visibilityChanged);
  visibilityChanged();
  return true;
});

EM_JS(bool, web_show, (const Cell* cells, int count, int cursor_row, int cursor_column, bool scrolled), {
  return Module["display"].show(HEAPU8.subarray(cells, cells + count * 2), cursor_row, cursor_column, scrolled);
});

EM_JS(void, web_say, (const char* text, int length), {
  Module["display"].say(UTF8ToString(text, length));
});

// Whether something is there for the program without a wait: a screen the
// page has done with that the program has not been told of, or a page hidden.
EM_JS(bool, web_has_news, (), {
  const device = Module.releaseDevice;
  return device.hiddenSince !== null || (Module["display"].gone && !device.goneTold);
});

EM_JS(double, web_now_milliseconds, (), { return performance.now(); });

// Gives the page its event loop back until the page has news for the program
// or the deadline (negative: none) comes, but for the last few milliseconds
// before a deadline. Only called with no news there yet.
EM_ASYNC_JS(void, web_wait, (double deadline_milliseconds), {
  const device = Module.releaseDevice;
  await new Promise((resolve) => {
    let timer;
    device.wake = () => {
      clearTimeout(timer);
      device.wake = null;
      resolve();
    };
    if (deadline_milliseconds < 0) return;
    // A browser may fire a timer late by an eighth of its delay, to share a
    // wake-up with another timer of the page (Firefox does, with the cursor's
    // blink), or a fraction of a millisecond early; one set again from a
    // timer waits 4 ms at least; and a short one may come a few milliseconds
    // late behind the browser's other work (WebKitGTK's 5 ms timers, up to
    // 4 ms late). So each timer is set for seven eighths of the time left and
    // to end 5 ms before the deadline at the latest, and those last
    // milliseconds are waited here, on the page's thread: given back, they
    // went now and then to the browser's own work of 5 to 13 ms (Firefox's
    // most often) that the line then waited behind. Keys and the page's news
    // that come meanwhile are taken just after.
    const lastMilliseconds = 5;
    const timeUp = () => {
      if (!device.wake) return;
      const left = deadline_milliseconds - performance.now();
      if (left > lastMilliseconds) {
        timer = setTimeout(timeUp, Math.min(left * 7 / 8, left - lastMilliseconds));
        return;
      }
      while (performance.now() < deadline_milliseconds) {}
      device.wake();
    };
    timeUp();
  });
});

EM_JS(bool, web_hidden, (), { return Module.releaseDevice.hiddenSince !== null; });

// Gives the page its event loop back until it is shown again.
EM_ASYNC_JS(void, web_wait_until_shown, (), {
  const device = Module.releaseDevice;
  if (device.hiddenSince === null) return;
  await new Promise((resolve) => {
    device.shown = () => {
      device.shown = null;
      resolve();
    };
  });
});

// How long the page was hidden since the last call, in milliseconds.
EM_JS(double, web_take_stopped, (), {
  const device = Module.releaseDevice;
  const stopped = device.stoppedFor;
  device.stoppedFor = 0;
  return stopped;
});

// Whether the page has done with its screen since the last call.
EM_JS(bool, web_take_gone, (), {
  const device = Module.releaseDevice;
  if (!Module["display"].gone || device.goneTold) return false;
  device.goneTold = true;
  return true;
});

// The end: the page's visibility no longer reaches the program, the page
// learns the status, and the program waits for ever, as ending the runtime
// inside a wait cannot be done cleanly. Nothing of the page holds the
// program afterwards, so that it goes with its memory.
EM_ASYNC_JS(void, web_end, (int status, const char* report, int length), {
  const device = Module.releaseDevice;
  if (device) device.unwatchVisibility();
  const display = Module["display"];
  if (display) display.end(status, UTF8ToString(report, length));
  await new Promise(() => {});
});

EM_JS(void, web_report_error, (const char* message), { console.error(UTF8ToString(message)); });

// clang-format on

std::uint8_t Shown(bool shown) { return shown ? 0 : kWriteFailed; }

// Hands the page every cell and the cursor; scrolled says the screen moved up
// a row first, which the page moves as a whole rather than drawing again.
std::uint8_t ShowCells(const TextScreen& screen, bool scrolled) {
  static_assert(sizeof(Cell) == 2, "the page takes each cell as its character and attribute bytes");
  const Position cursor = screen.cursor();
  return Shown(web_show(&screen.at(0, 0), screen.width() * screen.height(), cursor.row, cursor.column, scrolled));
}

}  // namespace

bool WebDevice::Attach() {
  if (!web_attach(event_key.data(), event_code.data(), static_cast<int>(event_key.size()))) {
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
    if (!words.text().empty()) web_say(words.text().data(), static_cast<int>(words.text().size()));
  }
  return status;
}

std::uint8_t WebDevice::ShowAll(const TextScreen& screen) { return ShowCells(screen, false); }

Microseconds WebDevice::Now() {
  return {static_cast<std::int64_t>(web_now_milliseconds() * 1000.0)};
}

void WebDevice::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  if (break_requested_ || (wake_on_key && !keys_.empty()) || web_has_news()) return;
  web_wait(deadline ? static_cast<double>(deadline->count) / 1000.0 : -1.0);
}

DeviceEvents WebDevice::TakeEvents() {
  DeviceEvents events;
  // Nobody sees what is drawn while the page is hidden: the show stops
  // there, as on a terminal, and a pause keeps its remaining time.
  if (web_hidden()) web_wait_until_shown();
  events.stopped = {static_cast<std::int64_t>(web_take_stopped() * 1000.0)};
  events.break_requested = break_requested_;
  break_requested_ = false;
  // A screen the page has done with no longer shows the model: the repaint
  // asked for fails as a write, which a key wait too ends on.
  events.repaint_needed = web_take_gone();
  return events;
}

void WebDevice::Exit(std::uint8_t status, std::string_view report) {
  web_end(status, report.data(), static_cast<int>(report.size()));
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
