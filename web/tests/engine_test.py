#!/usr/bin/env python3
"""The browser engines' driver layer (engines/), against a fixture page of
its own (engine_fixture/): the keys and pointers it gets through each
engine's own input, screenshots in device pixels at several pixel ratios,
the page's errors and failed requests, evaluated values, and the processor
time of the browser's processes. Each run is one case in one engine:

    engine_test.py --engine NAME CASE
    engine_test.py --list

Exits 0 when the case passes, 1 when it fails, 77 when it cannot run here."""

import argparse
import contextlib
import pathlib
import sys

import engines

SKIPPED = 77
FIXTURE = pathlib.Path(__file__).resolve().parent / "engine_fixture"
# The fixture's pattern: its box in CSS pixels, and its colours.
PATTERN = (8, 8, 32, 16)
PC_COLOURS = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]


class CaseFailed(Exception):
    pass


# Each key pressed, its modifiers, and the key and code the page must see.
KEYS = [
    (("a",), "a", "KeyA"),
    ((" ",), " ", "Space"),
    (("7",), "7", "Digit7"),
    (("Enter",), "Enter", "Enter"),
    (("Tab",), "Tab", "Tab"),
    (("Escape",), "Escape", "Escape"),
    (("ArrowDown",), "ArrowDown", "ArrowDown"),
    (("Home",), "Home", "Home"),
    (("F1",), "F1", "F1"),
    (("c", "Control"), "c", "KeyC"),
]


def keys(engine, site):
    """Every key arrives as a trusted key down and up, in order, with its key,
    code and Control."""
    engine.open(site.url)
    for pressed, _, _ in KEYS:
        engine.press(*pressed)
    seen = [event for event in engine.evaluate("seen") if event["key"] != "Control"]
    expected = [(kind, key, code, "Control" in pressed) for pressed, key, code in KEYS
                for kind in ("keydown", "keyup")]
    got = [(event["type"], event["key"], event["code"], event["ctrl"]) for event in seen[:len(expected)]]
    if got != expected:
        raise CaseFailed(f"the page saw {got}, not {expected}")
    if not all(event["trusted"] for event in seen):
        raise CaseFailed("a key reached the page as an untrusted, synthetic event")


# The page's key events other than Control's, once there are as many as given.
KEY_EVENTS = """
new Promise((done) => (function look() {
  const seen = window.seen.filter((event) => event.key !== "Control");
  seen.length >= %d ? done(seen) : setTimeout(look, 10);
})())
"""


def break_key(engine, site):
    """Control with Pause (the Break key) arrives as a trusted key down of the
    code Pause with Control, its key as the engine names it, and its key up
    (Chromium's, from an X keyboard, without Control)."""
    engine.open(site.url)
    engine.press("Pause", "Control")
    breaks = engine.evaluate(KEY_EVENTS % 2)
    if [(event["type"], event["code"], event["trusted"]) for event in breaks] != \
            [("keydown", "Pause", True), ("keyup", "Pause", True)] \
            or not breaks[0]["ctrl"] or breaks[0]["key"] not in ("Pause", "Cancel"):
        raise CaseFailed(f"Control with Pause reached the page as {breaks}")
    print(f"Control with Pause reached the page as the key {breaks[0]['key']!r}")


def pointer(engine, site):
    """A click at a point reaches the page there as the mouse's; a tap as a
    touch, where the engine has touch."""
    engine.open(site.url)
    engine.click(30, 20)
    clicked = [(event["type"], event["pointer"], event["x"], event["y"], event["trusted"])
               for event in engine.evaluate("seen")]
    if ("pointerdown", "mouse", 30, 20, True) not in clicked or ("click", "mouse", 30, 20, True) not in clicked:
        raise CaseFailed(f"the click reached the page as {clicked}")
    try:
        engine.require("touch")
    except engines.Unsupported as reason:
        print(f"no tap: {reason}")
        return
    engine.set_viewport(390, 844, 3, touch=True)
    engine.open(site.url)
    engine.tap(50, 60)
    tapped = [(event["type"], event["pointer"], round(event["x"]), round(event["y"]))
              for event in engine.evaluate("seen")]
    if ("touchstart", None, 50, 60) not in tapped or ("pointerdown", "touch", 50, 60) not in tapped:
        raise CaseFailed(f"the tap reached the page as {tapped}")


# The device pixel ratios the pattern is drawn at, and a viewport for each.
RATIOS = [(1, (640, 400)), (1.25, (800, 600)), (2, (1024, 640)), (3, (480, 844))]


def pixels(engine, site):
    """At each pixel ratio the screenshot has the viewport's size in device
    pixels, and shows the pattern pixel for pixel, unmoved and unsmoothed."""
    for ratio, viewport in RATIOS:
        try:
            if ratio != 1:
                engine.require("pixel ratio after start")
            pattern_at(engine, site, ratio, viewport)
        except engines.Unsupported as reason:
            if ratio != int(ratio) or viewport[0] < 447:
                print(f"not at {ratio}x: {reason}")
                continue
            # An engine that takes its ratio at start is started again.
            with engines.start(engine.name, pixel_ratio=ratio) as scaled:
                pattern_at(scaled, site, ratio, viewport)
        print(f"the pattern pixel for pixel at {ratio}x")


def pattern_at(engine, site, ratio, viewport):
    width, height = viewport
    engine.set_viewport(width, height, ratio)
    engine.open(site.url)
    engine.evaluate(f"new Promise((done) => (function wait() {{ window.patternRatio === {ratio} ? done() :"
                    f" requestAnimationFrame(wait); }})())")
    whole = engine.screenshot()
    if (whole.width, whole.height) != (round(width * ratio), round(height * ratio)):
        raise CaseFailed(f"at {ratio}x the screenshot is {whole.width} x {whole.height} pixels,"
                         f" not {width} x {height} times {ratio}")
    shot = engine.screenshot(PATTERN)
    wrong = []
    for y in range(shot.height):
        for x in range(shot.width):
            colour = PC_COLOURS[(x + 3 * y) % 16]
            if shot.pixel(x, y) != (colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF):
                wrong.append((x, y, shot.pixel(x, y)))
    if (shot.width, shot.height) != (round(32 * ratio), round(16 * ratio)) or wrong:
        shot.save(f"{engine.name}-pattern-at-{ratio}x.png")
        raise CaseFailed(f"at {ratio}x the pattern is {shot.width} x {shot.height} pixels with"
                         f" {len(wrong)} wrong, such as {wrong[:5]}")


def problems(engine, site):
    """The clean page has no problem; the faulty one's load-time console
    error, failed request and uncaught error after a key are each seen."""
    engine.open(site.url)
    engine.press("a")
    if engine.problems() or site.failed:
        raise CaseFailed(f"problems on the clean page: {engine.problems()}, {site.failed}")
    engine.open(site.url + "?faults")
    engine.press("a")
    # The uncaught error comes from a timer the key set.
    engine.evaluate("new Promise((done) => setTimeout(done, 0))")
    found = "\n".join(engine.problems())
    expected = ["fixture: uncaught after a key"]
    try:
        engine.require("console before load")
        expected += ["fixture: an error while loading", "missing.png"]
    except engines.Unsupported:
        found += "\n".join(engines.console_until_load(site.url + "?faults"))
        expected.append("fixture: an error while loading")
    missing = [words for words in expected if words not in found]
    if missing:
        raise CaseFailed(f"not among the problems {found!r}: {missing}")
    if ("/missing.png", 404) not in site.failed:
        raise CaseFailed(f"the server saw the failed requests {site.failed}")


def evaluate(engine, site):
    """Values come back as JSON gives them, whatever the engine's own form:
    a promise's value, a typed array as numbers, undefined as None; an
    exception is an EngineError. The page opened from disk works as served."""
    engine.open(FIXTURE.joinpath("index.html").as_uri())
    cases = [
        ("new Promise((done) => setTimeout(() => done({ a: [1, 'two', null] }), 10))", {"a": [1, "two", None]}),
        ("new Uint8Array([0, 7, 255])", [0, 7, 255]),
        ("undefined", None),
        ("document.title", "Engine driver fixture"),
    ]
    for expression, expected in cases:
        value = engine.evaluate(expression)
        if value != expected:
            raise CaseFailed(f"{expression} gave {value!r}, not {expected!r}")
    try:
        engine.evaluate("(() => { throw new Error('thrown on purpose'); })()")
    except engines.EngineError as error:
        if "thrown on purpose" not in str(error):
            raise CaseFailed(f"the exception came back as {error}")
    else:
        raise CaseFailed("an exception in the page was not reported")


# Work for the page's own process, sized to take a few tenths of a second.
BUSY = "(() => { let total = 0; for (let i = 0; i < 3e8; ++i) total = (total + i) % 65521; return total; })()"


def processor_time(engine, site):
    """The page's work in the browser's own processes (the page runs in a
    child of the browser's first process) counts in the processor time."""
    engine.open(site.url)
    before = engine.cpu_seconds()
    engine.evaluate(BUSY)
    used = engine.cpu_seconds() - before
    print(f"the page's work took {used:.2f} s of processor time in the browser's processes")
    if used < 0.1:
        raise CaseFailed(f"the page's work took {used:.3f} s of the browser's processor time")


def hidden(engine, site):
    """Hidden, the page hears of it and its timers go on; shown again, it is
    visible with its size as before."""
    engine.open(site.url)
    engine.evaluate("(() => { window.changes = []; document.addEventListener('visibilitychange',"
                    " () => changes.push(document.visibilityState)); return true; })()")
    size = engine.evaluate("[innerWidth, innerHeight]")
    engine.hide()
    if engine.evaluate("new Promise((done) => setTimeout(() => done(document.visibilityState), 50))") != "hidden":
        raise CaseFailed("the page is not hidden")
    engine.show()
    state = engine.evaluate("[changes, innerWidth, innerHeight]")
    if state != [["hidden", "visible"], *size]:
        raise CaseFailed(f"the page went {state[0]} and is {state[1]} x {state[2]}, not {size}")


CASES = {
    "keys": keys,
    "break-key": break_key,
    "pointer": pointer,
    "pixels": pixels,
    "problems": problems,
    "evaluate": evaluate,
    "processor-time": processor_time,
    "hidden": hidden,
}
# Cases that hide the page or type the Break key (headless Chromium does
# neither: it runs in a window).
IN_A_WINDOW = {"hidden", "break-key"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true", help="print the cases, one a line")
    parser.add_argument("--engine", choices=sorted(engines.ENGINES))
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES))
        return 0
    if not (arguments.engine and arguments.case):
        parser.error("--engine and a case are needed")
    missing = engines.missing(arguments.engine)
    if missing:
        print(f"skipped: {missing}")
        return SKIPPED
    with contextlib.ExitStack() as stack:
        site = stack.enter_context(engines.Site(FIXTURE))
        try:
            engine = engines.start_in(stack, arguments.engine, windowed=arguments.case in IN_A_WINDOW)
            CASES[arguments.case](engine, site)
        except CaseFailed as failure:
            print(f"FAILED {arguments.engine} {arguments.case}: {failure}")
            return 1
        except engines.Unsupported as reason:
            print(f"skipped: {reason}")
            return SKIPPED
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
