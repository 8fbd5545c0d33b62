#include "console/web/web_transport.h"

#include <emscripten.h>

namespace console {

namespace {

// The bodies of EM_JS are JavaScript, which the C++ formatter would break.
// clang-format off

// The page's side lives in Module.releaseInput: the bytes its terminal has
// sent for keys, the break key's flag, and the waker of a waiting program.
// Ctrl-C reaches the program as the break key, as a terminal's interrupt
// character does, and so does Ctrl-Break where the browser reports it.
EM_JS(bool, web_attach, (), {
  const terminal = Module["terminal"];
  if (!terminal) return false;
  const input = { bytes: [], breakRequested: false, wake: null };
  Module.releaseInput = input;
  const wake = () => { if (input.wake) input.wake(); };
  const encoder = new TextEncoder();
  const interrupt = String.fromCharCode(3);
  input.subscription = terminal.onData((data) => {
    for (const character of data) {
      if (character === interrupt) {
        input.breakRequested = true;
      } else {
        for (const byte of encoder.encode(character)) input.bytes.push(byte);
      }
    }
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
  return true;
});

// Whether the terminal took the bytes: a terminal the page has disposed of throws.
EM_JS(bool, web_write, (const char* bytes, int length), {
  try {
    Module["terminal"].write(HEAPU8.slice(bytes, bytes + length));
    return true;
  } catch (error) {
    return false;
  }
});

EM_JS(int, web_read, (std::uint8_t* into, int size), {
  const taken = Module.releaseInput.bytes.splice(0, size);
  HEAPU8.set(taken, into);
  return taken.length;
});

EM_JS(double, web_now_milliseconds, (), { return performance.now(); });

// Gives the page its event loop back until a key, the break key or the
// deadline (negative: none) comes; returns whether key bytes are there.
EM_ASYNC_JS(bool, web_wait_for_input, (double deadline_milliseconds), {
  const input = Module.releaseInput;
  if (input.bytes.length === 0 && !input.breakRequested) {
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
  }
  return input.bytes.length > 0;
});

EM_JS(bool, web_take_break, (), {
  const input = Module.releaseInput;
  const requested = input.breakRequested;
  input.breakRequested = false;
  return requested;
});

EM_JS(void, web_drop_input, (), { Module.releaseInput.bytes.length = 0; });

// The end: the keys no longer reach the program, the page learns the status,
// and the program waits for ever, as ending the runtime inside a wait cannot
// be done cleanly.
EM_ASYNC_JS(void, web_end, (int status, const char* report, int length), {
  if (Module.releaseInput) {
    Module.releaseInput.subscription.dispose();
    Module["terminal"].attachCustomKeyEventHandler(() => true);
  }
  const onEnd = Module["onEnd"];
  if (onEnd) onEnd(status, UTF8ToString(report, length));
  await new Promise(() => {});
});

// clang-format on

}  // namespace

bool WebTransport::Attach() { return web_attach(); }

std::uint8_t WebTransport::Write(std::string_view bytes) {
  return web_write(bytes.data(), static_cast<int>(bytes.size())) ? 0 : kWriteFailed;
}

std::size_t WebTransport::Read(std::span<std::uint8_t> bytes) {
  return static_cast<std::size_t>(web_read(bytes.data(), static_cast<int>(bytes.size())));
}

Microseconds WebTransport::Now() {
  return {static_cast<std::int64_t>(web_now_milliseconds() * 1000.0)};
}

bool WebTransport::WaitForInput(std::optional<Microseconds> deadline) {
  return web_wait_for_input(deadline ? static_cast<double>(deadline->count) / 1000.0 : -1.0);
}

DeviceEvents WebTransport::TakeEvents() {
  DeviceEvents events;
  events.break_requested = web_take_break();
  return events;
}

void WebTransport::DropInput() { web_drop_input(); }

void WebTransport::Exit(std::uint8_t status, std::string_view report) {
  web_end(status, report.data(), static_cast<int>(report.size()));
  __builtin_trap();
}

}  // namespace console
