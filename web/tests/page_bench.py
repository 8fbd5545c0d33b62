#!/usr/bin/env python3
"""The web page's benchmark (make bench-web; no test: it reports and always
exits 0). In one run, side by side in each browser engine Debian ships
(Chromium, Firefox ESR, WebKitGTK): the processor time the browser uses at
the first key pause against a reference page's in the same engine; every
screen the show holds after a key, timed on the page's own clock against its
key and the show's beat, in several shows; the page's console errors and
failed requests, served and from disk. Then the page's gzipped sizes, and
Lighthouse's scores in Chromium.

The show's beat (which screens it holds after each key and when each is
due) comes from the model, as show_pictures writes it in --pictures; the
page is read through window.releaseScreen.screen().

    page_bench.py --site DIR --one-file-page FILE --pictures DIR --lighthouse CLI
                  [--engines NAME,...] [--shows N] [--rounds N]"""

import argparse
import collections
import datetime
import gzip
import json
import os
import pathlib
import platform
import statistics
import subprocess
import sys
import time

import engines
from engines import chromium

KIB = 1024
SITE_GZIPPED_TARGET = 40 * KIB
ONE_FILE_GZIPPED_TARGET = 40 * KIB
IDLE_RATIO_TARGET = 1.3
LATENESS_TARGET_MS = 5.0
LIGHTHOUSE_TARGETS = {"performance": 90, "accessibility": 100, "best-practices": 95, "seo": 95}
REFERENCE_PAGE = pathlib.Path(__file__).resolve().parent.parent / "bench" / "reference.html"

IDLE_SECONDS = 5.0
# The page's start-up work (the program's optimised compile in the
# background, the first collections) is left to end first.
SETTLE_SECONDS = 2.0
# Well inside the drivers' own patience, so that the page's answer comes first.
PATIENCE_MS = 30_000

# The page's screen as a picture is compared with it: its cells, then the
# cursor's row and column, each byte a character of the string.
SCREEN_TEXT = ("(String.fromCharCode.apply(null, screen.cells) +"
               " String.fromCharCode(screen.cursorRow, screen.cursorColumn))")
# Resolves once the page's screen shows the picture given; false after
# PATIENCE_MS.
WAIT_FOR_SCREEN = """
((picture) => new Promise((done) => {
  const given = performance.now();
  const shown = () => {
    const hook = window.releaseScreen;
    const screen = hook && hook.screen ? hook.screen() : null;
    return screen !== null && SCREEN_TEXT === picture;
  };
  (function look() {
    if (shown()) return done(true);
    if (performance.now() - given > %d) return done(false);
    setTimeout(look, 10);
  })();
}))(%s)
""".replace("SCREEN_TEXT", SCREEN_TEXT)
# From now on, the time of every key, as the browser took it in.
RECORD_KEYS = """
(() => {
  window.benchKeys = [];
  addEventListener("keydown", (event) => window.benchKeys.push(event.timeStamp), true);
  return true;
})()
"""
# The show's status, and the page's screen with the time it changed if that
# is not the time given: what the benchmark looks at while the show plays.
# It looks from outside, between tasks, rather than by a timer in the page:
# Chromium lets a timer fire up to several milliseconds late to share a
# wake-up with another timer of the page.
LOOK = """
((seen) => {
  const hook = window.releaseScreen, screen = hook.screen();
  return screen.changedAt === seen ? [hook.status] : [hook.status, screen.changedAt, SCREEN_TEXT];
})(%s)
""".replace("SCREEN_TEXT", SCREEN_TEXT)
# Between two looks: the show holds each screen for 50 ms or more.
LOOK_INTERVAL = 0.005


class Beat:
    """The show's beat from the model: the first key pause's picture, and
    after each key the screens the show holds, each with its key (1 for the
    first) and when it is due after that key, in ms."""

    def __init__(self, pictures):
        self.first_pause = picture_text(pictures / "first_key_pause.screen")
        self.second_pause = picture_text(pictures / "second_key_pause.screen")
        self.held = []
        for line in (pictures / "beat").read_text().splitlines():
            key, due, name = line.split()
            self.held.append((int(key), float(due), picture_text(pictures / name)))
        self.keys = max(key for key, _, _ in self.held)


def picture_text(path):
    """A picture as the page's screen is compared with it: one character for
    each byte."""
    return path.read_bytes().decode("latin-1")


def wait_for_screen(engine, picture, what):
    """Waits until the page shows the picture (by a timer in the page: only
    before what is timed)."""
    if not engine.evaluate(WAIT_FOR_SCREEN % (PATIENCE_MS, json.dumps(picture))):
        raise engines.EngineError(f"the page did not show {what} in {PATIENCE_MS // 1000} s")


# Whether the page publishes its screen: once it has set up window.releaseScreen.
HAS_SCREEN_HOOK = """
new Promise((done) => {
  const given = performance.now();
  (function look() {
    if (window.releaseScreen) return done(typeof window.releaseScreen.screen === "function");
    if (performance.now() - given > %d) return done(false);
    setTimeout(look, 10);
  })();
})
""" % PATIENCE_MS


def idle(name, url, beat, reference):
    """The processor time of the browser's processes over IDLE_SECONDS at the
    first key pause, or on the reference page, from SETTLE_SECONDS after
    it is there, in ms; and the problems the engine saw."""
    with engines.start(name) as engine:
        engine.open(url)
        if reference:
            engine.evaluate("new Promise((done) => (function look() {"
                            " window.blinks >= 2 ? done() : setTimeout(look, 10); })())")
        else:
            wait_for_screen(engine, beat.first_pause, "the first key pause")
        time.sleep(SETTLE_SECONDS)
        start = engine.cpu_seconds()
        time.sleep(IDLE_SECONDS)
        return (engine.cpu_seconds() - start) * 1000, engine.problems()


class Watch:
    """The screens the page has shown while the show plays, each with the
    time it changed, as looks from outside see them."""

    def __init__(self, engine):
        self.engine = engine
        self.screens = []
        self.status = None

    def look(self):
        seen = self.screens[-1][0] if self.screens else None
        self.status, *changed = self.engine.evaluate(LOOK % json.dumps(seen))
        if changed:
            self.screens.append(changed)

    def until(self, condition, what):
        deadline = time.monotonic() + PATIENCE_MS / 1000
        while True:
            self.look()
            if condition():
                return
            if time.monotonic() > deadline:
                raise engines.EngineError(f"the page did not show {what} in {PATIENCE_MS // 1000} s")
            time.sleep(LOOK_INTERVAL)


def play(engine, url, beat):
    """One whole show, a space at each key pause; how late the page showed
    each screen the show holds, in ms, against its key and its due time."""
    engine.open(url)
    wait_for_screen(engine, beat.first_pause, "the first key pause")
    engine.evaluate(RECORD_KEYS)
    watch = Watch(engine)
    engine.press(" ")
    # The key comes once the watch has seen the pause, so that no key hides it.
    watch.until(lambda: watch.screens and watch.screens[-1][1] == beat.second_pause, "the second key pause")
    engine.press(" ")
    watch.until(lambda: watch.status is not None, "the end")
    keys = engine.evaluate("window.benchKeys")
    if len(keys) < beat.keys:
        raise engines.EngineError(f"the page saw {len(keys)} keys, not {beat.keys}")
    lateness, at = [], 0
    for key, due, picture in beat.held:
        while at < len(watch.screens) and watch.screens[at][1] != picture:
            at += 1
        if at == len(watch.screens):
            raise engines.EngineError(f"the page never showed the screen due {due:g} ms after key {key}")
        lateness.append(watch.screens[at][0] - (keys[key - 1] + due))
    return lateness


def gzipped_size(path):
    return len(gzip.compress(path.read_bytes(), compresslevel=9, mtime=0))


def lighthouse(cli, url):
    """Lighthouse's four scores (0 to 100) for the page, as a phone on a slow
    network sees it (its defaults), in Debian's Chromium."""
    flags = ["--headless", *chromium.QUIET_FLAGS, *chromium.root_flags()]
    done = subprocess.run(
        ["node", str(cli), url, "--quiet", "--output=json", "--output-path=stdout",
         f"--only-categories={','.join(LIGHTHOUSE_TARGETS)}", f"--chrome-flags={' '.join(flags)}"],
        env=dict(os.environ, CHROME_PATH=chromium.find_executable()), capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise engines.EngineError(f"Lighthouse failed: {done.stderr.strip()[-500:]}")
    report = json.loads(done.stdout)
    return {name: round(report["categories"][name]["score"] * 100) for name in LIGHTHOUSE_TARGETS}


def verdict(met):
    return "met" if met else "missed"


def kib(size):
    return f"{size / KIB:.1f} KiB"


def failed_since(site, count, seen):
    """The requests the site failed after its first count, in words, but for
    those the engine reported itself among the problems seen."""
    return [f"the server answered {path} with {status}" for path, status in site.failed[count:]
            if not any(path in problem for problem in seen)]


def measure_engines(names, site, reference, one_file_page, beat, shows, rounds):
    """Each engine's figures, as rows of a table: figure -> engine -> text;
    and each engine's problems."""
    problems = {name: [] for name in names}
    page_idle = {name: [] for name in names}
    reference_idle = {name: [] for name in names}
    lateness = {}
    with engines.start(names[0]) as engine:
        engine.open(site.url)
        hooked = engine.evaluate(HAS_SCREEN_HOOK)
    if not hooked:
        print("  the page has no window.releaseScreen.screen(): the key pause and the lines are not measured")
    # Round by round, engine by engine, so that each engine's two pages and
    # the engines meet the machine's hours alike.
    for _ in range(rounds if hooked else 0):
        for name in names:
            for url, reference_page, times in ((reference.url + REFERENCE_PAGE.name, True, reference_idle),
                                               (site.url, False, page_idle)):
                served = len(site.failed), len(reference.failed)
                try:
                    used, seen = idle(name, url, beat, reference_page)
                    times[name].append(used)
                except engines.EngineError as failure:
                    seen = [f"idle: {failure}"]
                problems[name] += seen
                problems[name] += failed_since(site, served[0], seen) + failed_since(reference, served[1], seen)
    from_disk = one_file_page.resolve().as_uri()
    for name in names:
        served = len(site.failed)
        with engines.start(name) as engine:
            try:
                if hooked:
                    lateness[name] = [late for _ in range(shows) for late in play(engine, site.url, beat)]
                else:
                    engine.open(site.url)
                engine.open(from_disk)
                if hooked:
                    wait_for_screen(engine, beat.first_pause, "the first key pause from disk")
            except engines.EngineError as failure:
                problems[name].append(str(failure))
            seen = engine.problems()
        problems[name] += seen + failed_since(site, served, seen)
        if name == "webkit":
            for url in (site.url, from_disk):
                problems[name] += [line for line in engines.console_until_load(url) if "CONSOLE ERROR" in line]

    def median(values, form="{:.0f}"):
        return form.format(statistics.median(values)) if values else "-"

    rows = {}
    rows["processor time in 5 s at the first key pause (ms, median)"] = {
        name: median(page_idle[name]) for name in names}
    rows["the reference page's (ms, median)"] = {name: median(reference_idle[name]) for name in names}
    ratios = {name: statistics.median(page_idle[name]) / statistics.median(reference_idle[name])
              for name in names if page_idle[name] and reference_idle[name]}
    rows[f"ratio; target {IDLE_RATIO_TARGET:g} or less"] = {
        name: f"{ratios[name]:.2f} {verdict(ratios[name] <= IDLE_RATIO_TARGET)}" if name in ratios else "-"
        for name in names}
    rows[f"screens held after a key, {shows} shows: median lateness (ms)"] = {
        name: median(lateness[name], "{:.1f}") if name in lateness else "-" for name in names}
    rows[f"worst lateness (ms); target {LATENESS_TARGET_MS:g} or less"] = {
        name: f"{max(lateness[name]):.1f} {verdict(max(lateness[name]) <= LATENESS_TARGET_MS)}"
        if name in lateness else "-" for name in names}
    rows["console errors and failed requests; target none"] = {
        name: f"{len(problems[name])} {verdict(not problems[name])}" for name in names}
    return rows, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--one-file-page", type=pathlib.Path, required=True)
    parser.add_argument("--pictures", type=pathlib.Path, required=True, help="show_pictures' output for the show")
    parser.add_argument("--lighthouse", type=pathlib.Path, required=True, help="Lighthouse's cli/index.js")
    parser.add_argument("--engines", default=",".join(engines.ENGINES))
    parser.add_argument("--shows", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=3, help="idle measurements of each page in each engine")
    arguments = parser.parse_args()
    beat = Beat(arguments.pictures)
    names = []
    for name in arguments.engines.split(","):
        missing = engines.missing(name)
        if missing:
            print(f"{name}: not measured: {missing}")
        else:
            names.append(name)

    print(f"The web page, {datetime.date.today()}, on {platform.node()} ({os.cpu_count()} cores,"
          f" load average {os.getloadavg()[0]:.1f})")
    site_gzipped = sum(gzipped_size(path) for path in arguments.site.iterdir() if path.is_file())
    one_file_gzipped = gzipped_size(arguments.one_file_page)
    print(f"  the whole site gzipped: {kib(site_gzipped)}; target {kib(SITE_GZIPPED_TARGET)} or less:"
          f" {verdict(site_gzipped <= SITE_GZIPPED_TARGET)}")
    print(f"  the one-file page gzipped: {kib(one_file_gzipped)}; target {kib(ONE_FILE_GZIPPED_TARGET)} or less:"
          f" {verdict(one_file_gzipped <= ONE_FILE_GZIPPED_TARGET)}")

    if names:
        with engines.Site(arguments.site) as site, engines.Site(REFERENCE_PAGE.parent) as reference:
            rows, problems = measure_engines(names, site, reference, arguments.one_file_page, beat,
                                             arguments.shows, arguments.rounds)
        width = max(len(row) for row in rows)
        print(f"  {'':<{width}}  " + "  ".join(f"{name:>12}" for name in names))
        for row, values in rows.items():
            print(f"  {row:<{width}}  " + "  ".join(f"{values[name]:>12}" for name in names))
        for name in names:
            for problem, times in collections.Counter(problems[name]).items():
                print(f"  {name}: {problem}" + (f" ({times} times)" if times > 1 else ""))

    for what, folder, page in (("the site", arguments.site, ""),
                               ("the one-file page", arguments.one_file_page.parent, arguments.one_file_page.name)):
        with engines.Site(folder) as served:
            try:
                scores = lighthouse(arguments.lighthouse, served.url + page)
            except engines.EngineError as failure:
                print(f"  Lighthouse on {what}: {failure}")
                continue
        print(f"  Lighthouse on {what} (mobile, Chromium): " + ", ".join(
            f"{name} {score} (target {LIGHTHOUSE_TARGETS[name]}: {verdict(score >= LIGHTHOUSE_TARGETS[name])})"
            for name, score in scores.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
