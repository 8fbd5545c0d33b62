#!/usr/bin/env python3
"""The web page's benchmark (make bench-web; no test): plays the whole show
several times, each time in a fresh headless Chromium with the page served
from this machine, and reports the page's pacing and its time from load to the
title screen drawn, as the page's own clock (performance.now()) sees them;
then how much processor time the browser uses while the show waits for a key.

    page_bench.py --site DIR [--runs N]"""

import argparse
import os
import pathlib
import statistics
import sys
import time

import browser

LINE_PAUSE = 70.0
SCROLL_PAUSE = 50.0
# Writes before the first key pause waits: the clear, the title screen's 17
# lines, its 2 blank lines and the key pause's 2.
WRITES_TO_FIRST_PAUSE = 1 + 17 + 2 + 2
MESSAGE_LINES = 19
WIPE_LINES = 25
# The message scene's lines and the second key pause's 2 blank lines.
WRITES_TO_SECOND_PAUSE = WRITES_TO_FIRST_PAUSE + MESSAGE_LINES + 2
PATIENCE = 60

# Runs before the page's own script: every time the program hands the page
# its screen is timed, as is the frame drawn after it; so is every key
# pressed, as the page is told of it.
INSTRUMENT = """
(() => {
  const record = { writes: [], keys: [] };
  window.pageBench = record;
  window.addEventListener("keydown", () => record.keys.push(performance.now()), true);
  let made;
  Object.defineProperty(window, "ReleaseScreenProgram", {
    configurable: true,
    get() { return made; },
    set(program) {
      made = (module) => {
        const show = module.display.show;
        module.display.show = (...screen) => {
          const entry = { written: performance.now(), drawn: null };
          record.writes.push(entry);
          requestAnimationFrame(() => { entry.drawn = performance.now(); });
          return show(...screen);
        };
        return program(module);
      };
    },
  });
})();
"""

SPACE = {"key": " ", "code": "Space", "text": " ", "windowsVirtualKeyCode": 32}


def wait_for(chromium, expression, what):
    deadline = time.monotonic() + PATIENCE
    while not chromium.evaluate(expression):
        if time.monotonic() > deadline:
            raise SystemExit(f"page_bench: waited {PATIENCE} s for {what}")
        time.sleep(0.005)


def play(chromium_path, url):
    """One whole show; the page's record of its writes and keys."""
    with browser.Chromium(chromium_path) as chromium:
        chromium.page("Page.addScriptToEvaluateOnNewDocument", source=INSTRUMENT)
        chromium.navigate(url)
        drawn = "window.pageBench && window.pageBench.writes.length >= {0} && " \
                "window.pageBench.writes[{0} - 1].drawn !== null"
        wait_for(chromium, drawn.format(WRITES_TO_FIRST_PAUSE), "the first key pause")
        chromium.press(SPACE)
        wait_for(chromium, drawn.format(WRITES_TO_SECOND_PAUSE), "the second key pause")
        chromium.press(SPACE)
        wait_for(chromium, "window.releaseScreen.status !== null", "the end")
        record = chromium.evaluate("window.pageBench")
        record["navigation"] = chromium.evaluate("JSON.parse(JSON.stringify(performance.getEntriesByType('navigation')[0]))")
        return record


IDLE_SECONDS = 5.0
# The page's start-up work (the program's optimised compile in the
# background, the first collections) is left to end first.
SETTLE_SECONDS = 2.0


def idle(chromium_path, url):
    """The processor time the browser's processes use together over
    IDLE_SECONDS at the first key pause, from SETTLE_SECONDS after its picture
    is drawn, in ms."""
    with browser.Chromium(chromium_path) as chromium:
        chromium.page("Page.addScriptToEvaluateOnNewDocument", source=INSTRUMENT)
        chromium.navigate(url)
        wait_for(chromium, "window.pageBench && window.pageBench.writes.length >= {0} && "
                 "window.pageBench.writes[{0} - 1].drawn !== null".format(WRITES_TO_FIRST_PAUSE),
                 "the first key pause")
        time.sleep(SETTLE_SECONDS)
        start = chromium.cpu_seconds()
        time.sleep(IDLE_SECONDS)
        return (chromium.cpu_seconds() - start) * 1000


def paced(writes, key, count, pause):
    """Each paced line's lateness after its due time (the key, then one
    pause apart), and the gaps between lines."""
    times = [write["written"] for write in writes[:count]]
    errors = [at - (key + index * pause) for index, at in enumerate(times)]
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    return errors, gaps


def line_lateness(record):
    """Every paced line's lateness against its key and its pauses."""
    writes = record["writes"]
    first_key, second_key = record["keys"][:2]
    message = writes[WRITES_TO_FIRST_PAUSE:WRITES_TO_FIRST_PAUSE + MESSAGE_LINES]
    wipe = writes[WRITES_TO_SECOND_PAUSE:WRITES_TO_SECOND_PAUSE + WIPE_LINES]
    return paced(message, first_key, MESSAGE_LINES, LINE_PAUSE)[0] + paced(wipe, second_key, WIPE_LINES, SCROLL_PAUSE)[0]


def figures(record):
    writes = record["writes"]
    first_key, second_key = record["keys"][:2]
    message = writes[WRITES_TO_FIRST_PAUSE:WRITES_TO_FIRST_PAUSE + MESSAGE_LINES]
    wipe = writes[WRITES_TO_SECOND_PAUSE:WRITES_TO_SECOND_PAUSE + WIPE_LINES]
    # The first paced line is written at the key itself; each after a pause.
    message_errors, message_gaps = paced(message, first_key, MESSAGE_LINES, LINE_PAUSE)
    wipe_errors, wipe_gaps = paced(wipe, second_key, WIPE_LINES, SCROLL_PAUSE)
    title = writes[WRITES_TO_FIRST_PAUSE - 5]  # T16, the title screen's last line
    return {
        "load to the title screen drawn (to the frame after its last line)": title["drawn"],
        "load to the program's first write": writes[0]["written"],
        "page loaded (load event end)": record["navigation"]["loadEventEnd"],
        "message scene: gap between lines (median)": statistics.median(message_gaps),
        "message scene: median line lateness": statistics.median(message_errors),
        "message scene: largest line lateness": max(message_errors),
        "message scene: 19th line's lateness": message_errors[-1],
        "wipe: gap between lines (median)": statistics.median(wipe_gaps),
        "wipe: median line lateness": statistics.median(wipe_errors),
        "wipe: largest line lateness": max(wipe_errors),
        "wipe: last line's lateness": wipe_errors[-1],
        "key to the next line written": statistics.median([message_errors[0], wipe_errors[0]]),
        "line handed to the page to the next frame (median)": statistics.median(
            [write["drawn"] - write["written"] for write in message + wipe]),
    }


def report_lateness(records):
    lateness = [late for record in records for late in line_lateness(record)]
    print(f"  every paced line of the {len(records)} shows ({len(lateness)} lines): lateness median"
          f" {statistics.median(lateness):.2f} ms, worst {max(lateness):.2f} ms")
    # The worst line depends on what else the machine runs.
    print(f"  the machine's load average over the last minute: {os.getloadavg()[0]:.1f}"
          f" on {os.cpu_count()} cores")


def report(title, runs):
    print(f"The web page in headless Chromium, {title}; {len(runs)} runs, times in ms on the page's"
          f" clock; paced lines are due {LINE_PAUSE:g} ms (message scene) and {SCROLL_PAUSE:g} ms"
          " (wipe) apart from their key:")
    width = max(len(name) for name in runs[0])
    print(f"  {'figure':<{width}}  {'median':>8}  {'worst':>8}")
    for name in runs[0]:
        values = [run[name] for run in runs]
        print(f"  {name:<{width}}  {statistics.median(values):8.2f}  {max(values):8.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--runs", type=int, default=5)
    arguments = parser.parse_args()
    chromium_path = browser.find_chromium()
    if not chromium_path:
        raise SystemExit("page_bench: chromium is not installed")
    with browser.serve(arguments.site) as url:
        records = [play(chromium_path, url) for _ in range(arguments.runs)]
        report("without a graphics processor", [figures(record) for record in records])
        report_lateness(records)
        waits = sorted(idle(chromium_path, url) for _ in range(arguments.runs))
        print(f"  processor time of the browser's processes over {IDLE_SECONDS:g} s at the first key pause"
              f" (from {SETTLE_SECONDS:g} s after its picture):"
              f" median {statistics.median(waits):.0f} ms, most {waits[-1]:.0f} ms"
              f" ({statistics.median(waits) / IDLE_SECONDS / 10:.1f}% of a core)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
