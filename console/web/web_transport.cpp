#include "console/web/web_transport.h"

#include <emscripten.h>

#include "console/key_queue.h"

namespace console {

namespace {

// The bodies of EM_JS are JavaScript, which the C++ formatter would break.
// clang-format off

// The page's side lives in Module.releaseInput: the bytes its terminal has
// sent for keys, in a fixed buffer, the break key's flag, whether the page has
// disposed of its terminal, and the waker of a waiting program. Ctrl-C reaches
// the program as the break key, as a terminal's interrupt character does, and
// so does Ctrl-Break where the browser reports it. A piece the terminal sends
// (a key, or a whole paste) is taken at once, as much of it as the buffer has
// room for in whole characters; the rest is dropped, never the break key.
// While the page is hidden the show is stopped: hiddenSince is when it went,
// stoppedFor the time hidden not yet reported, and shown the waker of a
// program held there.
EM_JS(bool, web_attach, (int capacity), {
  const terminal = Module["terminal"];
  if (!terminal) return false;
  const input = { bytes: new Uint8Array(capacity), length: 0, breakRequested: false, disposed: false,
                  disposalUntold: false, wake: null, hiddenSince: null, stoppedFor: 0, shown: null };
  Module.releaseInput = input;
  const wake = () => { if (input.wake) input.wake(); };
  const encoder = new TextEncoder();
  const interrupt = String.fromCharCode(3);
  input.subscription = terminal.onData((data) => {
    if (data.includes(interrupt)) {
      input.breakRequested = true;
      data = data.replaceAll(interrupt, "");
    }
    const room = input.bytes.subarray(input.length);
    // Each character takes a byte at least: no more of them can fit.
    input.length += encoder.encodeInto(data.slice(0, room.length), room).written;
    wake();
  });
  terminal.attachCustomKeyEventHandler((event) => {
    const ctrlBreak = event.ctrlKey && (event.code === "Pause" || event.key === "Cancel");
    if (!ctrlBreak) return true;
    if (event.type === "keydown") {
      input.breakRequested = true;
      wake();
    }
    return false;
  });
  const visibilityChanged = () => {
    if (document.visibilityState === "hidden") {
      if (input.hiddenSince === null) input.hiddenSince = performance.now();
      wake();
    } else if (input.hiddenSince !== null) {
      input.stoppedFor += performance.now() - input.hiddenSince;
      input.hiddenSince = null;
      if (input.shown) input.shown();
    }
  };
  document.addEventListener("visibilitychange", visibilityChanged);
  input.unwatchVisibility = () => document.removeEventListener("visibilitychange", visibilityChanged);
  visibilityChanged();
  // The terminal disposes of its add-ons with itself, and its write() does
  // not throw afterwards: this one tells the program.
  terminal.loadAddon({
    activate() {},
    dispose() {
      input.disposed = true;
      input.disposalUntold = true;
      wake();
    },
  });
  return true;
});

// Whether the terminal took the bytes: one the page has disposed of takes none.
EM_JS(bool, web_write, (const char* bytes, int length), {
  if (Module.releaseInput.disposed) return false;
  try {
    Module["terminal"].write(HEAPU8.slice(bytes, bytes + length));
    return true;
  } catch (error) {
    return false;
  }
});

EM_JS(int, web_read, (std::uint8_t* into, int size), {
  const input = Module.releaseInput;
  const count = Math.min(size, input.length);
  HEAPU8.set(input.bytes.subarray(0, count), into);
  input.bytes.copyWithin(0, count, input.length);
  input.length -= count;
  return count;
});

// Whether key bytes are there to read.
EM_JS(bool, web_has_bytes, (), { return Module.releaseInput.length > 0; });

// Whether something is there for the program without a wait: key bytes, the
// break key, a terminal disposed of that it has not been told of, or a page
// hidden.
EM_JS(bool, web_has_news, (), {
  const input = Module.releaseInput;
  return input.length > 0 || input.breakRequested || input.disposalUntold || input.hiddenSince !== null;
});

EM_JS(double, web_now_milliseconds, (), { return performance.now(); });

// Gives the page its event loop back until a key, the break key or the
// deadline (negative: none) comes; returns whether key bytes are there. Only
// called with nothing there yet (web_has_news).
EM_ASYNC_JS(bool, web_wait_for_input, (double deadline_milliseconds), {
  const input = Module.releaseInput;
  await new Promise((resolve) => {
    let timer;
    let hop;
    input.wake = () => {
      clearTimeout(timer);
      if (hop) hop.port1.close();
      input.wake = null;
      resolve();
    };
    if (deadline_milliseconds < 0) return;
    // A timer may fire a fraction of a millisecond early, and one set again
    // from a timer waits 4 ms at least: the rest is waited in message hops,
    // which the page never holds back.
    const timeUp = () => {
      if (!input.wake) return;
      if (performance.now() >= deadline_milliseconds) {
        input.wake();
        return;
      }
      if (!hop) {
        hop = new MessageChannel();
        hop.port1.onmessage = timeUp;
      }
      hop.port2.postMessage(null);
    };
    timer = setTimeout(timeUp, deadline_milliseconds - performance.now());
  });
  return input.length > 0;
});

EM_JS(bool, web_take_break, (), {
  const input = Module.releaseInput;
  const requested = input.breakRequested;
  input.breakRequested = false;
  return requested;
});

EM_JS(void, web_drop_input, (), { Module.releaseInput.length = 0; });

EM_JS(bool, web_hidden, (), { return Module.releaseInput.hiddenSince !== null; });

// Gives the page its event loop back until it is shown again.
EM_ASYNC_JS(void, web_wait_until_shown, (), {
  const input = Module.releaseInput;
  if (input.hiddenSince === null) return;
  await new Promise((resolve) => {
    input.shown = () => {
      input.shown = null;
      resolve();
    };
  });
});

// How long the page was hidden since the last call, in milliseconds.
EM_JS(double, web_take_stopped, (), {
  const input = Module.releaseInput;
  const stopped = input.stoppedFor;
  input.stoppedFor = 0;
  return stopped;
});

// Whether the page has disposed of its terminal since the last call.
EM_JS(bool, web_take_disposal, (), {
  const input = Module.releaseInput;
  const untold = input.disposalUntold;
  input.disposalUntold = false;
  return untold;
});

// The end: the keys and the page's visibility no longer reach the program,
// the page learns the status, and the program waits for ever, as ending the
// runtime inside a wait cannot be done cleanly.
EM_ASYNC_JS(void, web_end, (int status, const char* report, int length), {
  const input = Module.releaseInput;
  if (input) input.unwatchVisibility();
  if (input && !input.disposed) {
    input.subscription.dispose();
    Module["terminal"].attachCustomKeyEventHandler(() => true);
  }
  const onEnd = Module["onEnd"];
  if (onEnd) onEnd(status, UTF8ToString(report, length));
  await new Promise(() => {});
});

// clang-format on

}  // namespace

// Room for as many keys as the program queues, each a character of up to 4
// bytes: more would only be dropped there.
bool WebTransport::Attach() { return web_attach(static_cast<int>(KeyQueue::kCapacity * 4)); }

// The page's terminal takes each piece of a repaint as it comes: nothing is
// left to settle there when the program ends.
std::uint8_t WebTransport::Write(std::string_view bytes, bool /*more_follows*/) {
  return web_write(bytes.data(), static_cast<int>(bytes.size())) ? 0 : kWriteFailed;
}

std::size_t WebTransport::Read(std::span<std::uint8_t> bytes) {
  return static_cast<std::size_t>(web_read(bytes.data(), static_cast<int>(bytes.size())));
}

Microseconds WebTransport::Now() {
  return {static_cast<std::int64_t>(web_now_milliseconds() * 1000.0)};
}

bool WebTransport::WaitForInput(std::optional<Microseconds> deadline) {
  // Without a wait, what is there is taken at once: no trip through the
  // page's event loop for each piece read.
  if (web_has_news()) return web_has_bytes();
  return web_wait_for_input(deadline ? static_cast<double>(deadline->count) / 1000.0 : -1.0);
}

DeviceEvents WebTransport::TakeEvents() {
  DeviceEvents events;
  // Nobody sees what is written while the page is hidden: the show stops
  // there, as on a terminal, and a pause keeps its remaining time.
  if (web_hidden()) web_wait_until_shown();
  events.stopped = {static_cast<std::int64_t>(web_take_stopped() * 1000.0)};
  events.break_requested = web_take_break();
  // A terminal disposed of no longer shows the model: the repaint asked for
  // fails as a write, which a key wait too ends on.
  events.repaint_needed = web_take_disposal();
  return events;
}

void WebTransport::DropInput() { web_drop_input(); }

void WebTransport::Exit(std::uint8_t status, std::string_view report) {
  web_end(status, report.data(), static_cast<int>(report.size()));
  __builtin_trap();
}

}  // namespace console
