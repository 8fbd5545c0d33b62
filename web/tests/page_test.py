#!/usr/bin/env python3
"""The release screen's web page in headless Chromium: what its terminal shows,
cell by cell (character, foreground, background) and with the cursor, against
the pictures the host's model draws from the same script; its key pauses, keys
typed ahead, and the break key; a phone's screen both ways up and its taps; the
page's cursor; the end in words and a second play. Each run is one case:

    page_test.py --site DIR --one-file-page FILE --glyphs FILE --pictures DIR --artifacts DIR CASE
    page_test.py --list

Exits 0 when the case passes, 1 when it fails, 77 when it cannot run here."""

import argparse
import base64
import contextlib
import pathlib
import shutil
import struct
import sys
import tempfile
import time
import zlib

import browser

SKIPPED = 77
COLUMNS, ROWS = 80, 25
# The PC's 16 text colours, as the page must show them.
PC_COLOURS = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
# What the page is given the longest to show a picture or end: a bound for a
# failure, never a wait for success (the whole show takes about 3.5 s).
PATIENCE = 60

KEYS = {
    "cursor key": {"key": "ArrowDown", "code": "ArrowDown", "windowsVirtualKeyCode": 40},
    "character key": {"key": "a", "code": "KeyA", "text": "a", "windowsVirtualKeyCode": 65},
    "Esc": {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27},
    "space": {"key": " ", "code": "Space", "text": " ", "windowsVirtualKeyCode": 32},
    "Ctrl-C": {"key": "c", "code": "KeyC", "windowsVirtualKeyCode": 67, "modifiers": 2},
    "Ctrl-Break": {"key": "Cancel", "code": "Pause", "windowsVirtualKeyCode": 3, "modifiers": 2},
}

# What the terminal holds once every write the program made so far is drawn:
# the program writes between its waits, so this is the screen as of its
# current wait. Each cell is [characters, foreground, background], a colour
# as 0xRRGGBB, or a string for a colour that is not 24-bit.
SNAPSHOT = """
(async () => {
  const terminal = window.releaseScreen.terminal;
  await new Promise((resolve) => terminal.write("", resolve));
  const buffer = terminal.buffer.active;
  const colour = (rgb, isDefault, value) => (rgb ? value : isDefault ? "default" : "palette " + value);
  const cells = [];
  for (let row = 0; row < terminal.rows; ++row) {
    const line = buffer.getLine(buffer.baseY + row);
    for (let column = 0; column < terminal.cols; ++column) {
      const cell = line.getCell(column);
      cells.push([cell.getChars(),
                  colour(cell.isFgRGB(), cell.isFgDefault(), cell.getFgColor()),
                  colour(cell.isBgRGB(), cell.isBgDefault(), cell.getBgColor())]);
    }
  }
  return {cells, cursor: [buffer.cursorY, buffer.cursorX], size: [terminal.cols, terminal.rows],
          status: window.releaseScreen.status};
})()
"""

# Runs before the page's own script: every end the program reports to the
# page through onEnd, its status and its report, is kept in window.showEnds.
RECORD_ENDS = """
(() => {
  window.showEnds = [];
  let factory;
  Object.defineProperty(window, "ReleaseScreen", {
    configurable: true,
    get() { return factory; },
    set(program) {
      factory = (options) => program(Object.assign({}, options, {
        onEnd(status, report) {
          window.showEnds.push({ status, report });
          if (options.onEnd) options.onEnd(status, report);
        },
      }));
    },
  });
})();
"""

# Three pastes of 1 MiB into the page's terminal, one after another, and for
# each how long after it a timer set at once fires: while the page is busy
# with a paste the timer fires late.
PASTE_AND_TIME = """
(async () => {
  const lateness = [];
  for (let paste = 0; paste < 3; ++paste) {
    lateness.push(await new Promise((resolve) => {
      const pasted = performance.now();
      window.releaseScreen.terminal.paste("a".repeat(1 << 20));
      setTimeout(() => resolve(performance.now() - pasted), 0);
    }));
  }
  return lateness;
})()
"""
# A page that takes a 1 MiB paste in bulk has its event loop back within a few
# milliseconds; one that decodes it key by key is held for seconds after every
# paste. The bound is what a listener would notice; the best of three keeps it
# clear of a busy machine's noise, which can hold one timer back as long.
RESPONSIVE_AFTER_PASTE_MS = 100

# From now on, the time of every write to the page's terminal, of every key
# it reports and of every change of the page's visibility, on the page's clock.
RECORD_TIMES = """
(() => {
  const terminal = window.releaseScreen.terminal;
  const times = { writes: [], keys: [], visibility: [] };
  window.showTimes = times;
  const write = terminal.write.bind(terminal);
  // The test's own empty writes, which wait for the terminal, do not count.
  terminal.write = (data, callback) => {
    if (data.length > 0) times.writes.push(performance.now());
    return write(data, callback);
  };
  terminal.onData(() => times.keys.push(performance.now()));
  // Captured on the way down to the document, before the program hears of it.
  window.addEventListener("visibilitychange",
                          () => times.visibility.push([document.visibilityState, performance.now()]), true);
})()
"""
# How long a hidden page is watched for writes: longer than the whole message
# scene takes (19 lines 70 ms apart).
HIDDEN_WATCH_MS = 2000
# How long a key pause is watched for writes after the page is shown again.
KEY_PAUSE_WATCH_MS = 500
LINE_PAUSE_MS = 70


class CaseFailed(Exception):
    pass


class Picture:
    """One screen the host's model drew: 80x25 cells and the cursor."""

    def __init__(self, path):
        data = path.read_bytes()
        if len(data) != COLUMNS * ROWS * 2 + 2:
            raise CaseFailed(f"{path}: {len(data)} bytes, not a picture")
        self.name = f"{path.parent.name}/{path.stem}"
        self.cells = [(data[i], data[i + 1]) for i in range(0, COLUMNS * ROWS * 2, 2)]
        self.cursor = [data[-2], data[-1]]

    def differences(self, snapshot):
        """Where the page's terminal shows something else, in words."""
        if snapshot["size"] != [COLUMNS, ROWS]:
            return [f"the terminal is {snapshot['size']}, not 80x25"]
        found = []
        if snapshot["cursor"] != self.cursor:
            found.append(f"cursor at {snapshot['cursor']}, expected {self.cursor}")
        for index, ((character, attribute), shown) in enumerate(zip(self.cells, snapshot["cells"])):
            glyph = bytes([character]).decode("cp437")
            foreground = PC_COLOURS[attribute & 0x0F]
            background = PC_COLOURS[(attribute >> 4) & 0x07]
            chars, shown_foreground, shown_background = shown
            # An erased cell holds no character; it shows as a space.
            wrong = []
            if (chars or " ") != glyph:
                wrong.append(f"character {chars!r} for {glyph!r}")
            # A space's foreground does not show, and erasing sets only the background.
            if glyph != " " and shown_foreground != foreground:
                wrong.append(f"foreground {colour_name(shown_foreground)} for {colour_name(foreground)}")
            if shown_background != background:
                wrong.append(f"background {colour_name(shown_background)} for {colour_name(background)}")
            if wrong:
                found.append(f"row {index // COLUMNS}, column {index % COLUMNS}: " + ", ".join(wrong))
        return found


def colour_name(colour):
    return f"#{colour:06X}" if isinstance(colour, int) else colour


class Show:
    """The page in one Chromium, and what the case does to it."""

    def __init__(self, chromium, pictures, glyphs, artifacts, case):
        self.chromium = chromium
        self.glyphs = glyphs
        self.pictures = pictures
        self.artifacts = artifacts
        self.case = case

    def load(self, url):
        self.chromium.page("Page.addScriptToEvaluateOnNewDocument", source=RECORD_ENDS)
        self.url = url
        self.chromium.navigate(url)
        self.wait_for(lambda: self.chromium.evaluate("!!(window.releaseScreen && window.releaseScreen.terminal)"),
                      "the page to set up its terminal")

    def wait_for(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise CaseFailed(f"waited {PATIENCE} s for {what}")
            time.sleep(0.01)

    def snapshot(self):
        return self.chromium.evaluate(SNAPSHOT)

    def picture(self, moment, name):
        return Picture(self.pictures / moment / f"{name}.screen")

    def expected_status(self, moment):
        return int((self.pictures / moment / "status").read_text())

    def wait_for_picture(self, picture):
        """Waits until the terminal shows the picture, cell for cell."""
        last = {}

        def shown():
            last["snapshot"] = self.snapshot()
            return not picture.differences(last["snapshot"])

        try:
            self.wait_for(shown, f"the picture {picture.name}")
        except CaseFailed:
            differences = picture.differences(last["snapshot"])
            raise CaseFailed(f"the page does not show {picture.name}; {len(differences)} differences:\n  "
                             + "\n  ".join(differences[:20]))
        return last["snapshot"]

    def at_key_pause(self, moment, name):
        """Waits for a key pause's picture; the show must be waiting there."""
        snapshot = self.wait_for_picture(self.picture(moment, name))
        if snapshot["status"] is not None:
            raise CaseFailed(f"the show ended with status {snapshot['status']} at {name}")

    def press(self, key):
        self.chromium.press(KEYS[key])

    def wait_for_end(self, moment):
        """Waits for the status; then the end's picture must be shown."""
        status = self.wait_for_status()
        expected = self.expected_status(moment)
        if status != expected:
            raise CaseFailed(f"exit status {status}, expected {expected}")
        self.wait_for_picture(self.picture(moment, "end"))
        self.screenshot("end")

    def wait_for_status(self):
        found = {}

        def ended():
            found["status"] = self.chromium.evaluate("window.releaseScreen.status")
            return found["status"] is not None

        self.wait_for(ended, "the show to end")
        return found["status"]

    def wait_until_scene_started(self):
        """Waits until the message scene has written its first line."""
        first_pause = self.picture("show", "first_key_pause")
        self.wait_for(lambda: first_pause.differences(self.snapshot()), "the message scene to start")

    def on_phone(self, width, height):
        """The page again, on a phone's screen of width x height."""
        self.chromium.emulate_phone(width, height)
        self.load(self.url)

    def count_keys(self):
        """From now on, window.keysSeen counts the keys the terminal reports."""
        self.chromium.evaluate("window.keysSeen = 0;"
                               "window.releaseScreen.terminal.onData(() => ++window.keysSeen); true")

    def keys_seen(self):
        return self.chromium.evaluate("window.keysSeen")

    def middle(self, selector):
        """The middle of the element the selector finds, in the viewport."""
        return self.chromium.evaluate(
            "(box => [box.left + box.width / 2, box.top + box.height / 2])"
            f"(document.querySelector({selector!r}).getBoundingClientRect())")

    def pixels(self, left, top, width, height):
        """The rows of (red, green, blue) the page shows in that box, once
        two frames have been drawn (so that what was changed is shown)."""
        self.chromium.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
        data = self.chromium.page("Page.captureScreenshot", format="png", clip={
            "x": left, "y": top, "width": width, "height": height, "scale": 1})["data"]
        return png_pixels(base64.b64decode(data))

    def screen_middle(self):
        return self.middle(".xterm-screen")

    def words(self):
        return self.chromium.evaluate("document.getElementById('words').textContent")

    def screenshot(self, name):
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.chromium.screenshot(self.artifacts / f"{self.case}-{name}.png")


def whole_show(first_key, second_key):
    def run(show):
        show.at_key_pause("show", "first_key_pause")
        show.screenshot("first-key-pause")
        show.press(first_key)
        # A key in two codes counts as one press: the second pause still waits.
        show.at_key_pause("show", "second_key_pause")
        show.press(second_key)
        show.wait_for_end("show")

    return run


def typed_ahead(show):
    show.at_key_pause("show", "first_key_pause")
    show.press("character key")
    show.wait_until_scene_started()
    show.press("space")
    if not show.picture("show", "second_key_pause").differences(show.snapshot()):
        raise CaseFailed("the message scene was over before the key was typed")
    # The second pause takes the key typed ahead: the show ends with no other key.
    show.wait_for_end("show")


def break_at_pause(pause, key):
    def run(show):
        show.at_key_pause("show", "first_key_pause")
        if pause == "second":
            show.press("space")
            show.at_key_pause("show", "second_key_pause")
        show.press(key)
        show.wait_for_end(f"break-{pause}-pause")

    return run


def break_in_scene(show):
    show.at_key_pause("show", "first_key_pause")
    show.press("space")
    show.wait_until_scene_started()
    show.press("Ctrl-C")
    expect_end_of_break_in_scene(show)


def expect_end_of_break_in_scene(show):
    status = show.wait_for_status()
    snapshot = show.snapshot()
    # The line shown when the break came is not known to the test: the end
    # must be the model's end for one of the scene's lines.
    for line in range(1, 20):
        moment = f"break-after-line-{line}"
        if not show.picture(moment, "end").differences(snapshot):
            if status != show.expected_status(moment):
                raise CaseFailed(f"exit status {status}, expected {show.expected_status(moment)}")
            print(f"the break came while line {line} was shown")
            show.screenshot("end")
            return
    raise CaseFailed("the end is none of the model's ends for a break in the message scene")


def paste_then_break(show):
    """Pastes of 1 MiB at the first key pause: the page stays responsive, the
    keys pass the pause, and the break key after them ends the show."""
    show.at_key_pause("show", "first_key_pause")
    lateness = show.chromium.evaluate(PASTE_AND_TIME)
    print("a timer set at each paste fired " + ", ".join(f"{late:.1f}" for late in lateness) + " ms after it")
    if min(lateness) > RESPONSIVE_AFTER_PASTE_MS:
        raise CaseFailed(f"the page was held at least {min(lateness):.0f} ms by each paste")
    show.press("Ctrl-C")
    expect_end_of_break_in_scene(show)


def disposed(moment):
    """The page disposes of the terminal at the first key pause, in the
    message scene or in the wipe: the program's next line write fails, and it
    ends with the failed write's status and report."""

    def run(show):
        show.at_key_pause("show", "first_key_pause")
        if moment != "first key pause":
            show.press("space")
            show.wait_until_scene_started()
        if moment == "wipe":
            show.at_key_pause("show", "second_key_pause")
            show.press("space")
            second_pause = show.picture("show", "second_key_pause")
            show.wait_for(lambda: second_pause.differences(show.snapshot()), "the wipe to start")
        show.chromium.evaluate("window.releaseScreen.terminal.dispose()")
        status = show.wait_for_status()
        ends = show.chromium.evaluate("window.showEnds")
        if status != 101 or len(ends) != 1 or ends[0]["status"] != 101:
            raise CaseFailed(f"exit status {status} and ends {ends}, expected status 101 once")
        scene = "message scene" if moment != "wipe" else "wipe"
        first_line = moment == "first key pause"
        report = ends[0]["report"]
        expected = f"Runtime error 101 at {scene} line "
        line = report[len(expected):-2]
        if not (report.startswith(expected) and report.endswith(".\n") and line.isdigit()
                and (line == "1") == first_line):
            raise CaseFailed(f"the report is {report!r}, expected {expected!r}"
                             + ("1" if first_line else "and a line after the first"))

    return run


def open_other_tab(show):
    """Opens another tab behind the page's; its session, for hide."""
    other = show.chromium.call("Target.createTarget", url="about:blank", background=True)["targetId"]
    return show.chromium.call("Target.attachToTarget", targetId=other, flatten=True)["sessionId"]


def hide(show, other_tab):
    """Brings the other tab to the front and waits until the page is hidden."""
    # A page that is made to act as if focused is never hidden either.
    show.chromium.page("Emulation.setFocusEmulationEnabled", enabled=False)
    show.chromium.call("Page.bringToFront", session=other_tab)
    show.wait_for(lambda: show.chromium.evaluate("document.visibilityState === 'hidden'"), "the page to be hidden")


def bring_back(show):
    show.chromium.page("Page.bringToFront")
    show.chromium.page("Emulation.setFocusEmulationEnabled", enabled=True)
    show.wait_for(lambda: show.chromium.evaluate("document.visibilityState === 'visible'"), "the page to be shown")


def watch(show, milliseconds):
    """Lets the page run on its own for a while; the writes it made meanwhile."""
    return show.chromium.evaluate(f"""
        new Promise((resolve) => {{
          const before = window.showTimes.writes.length;
          setTimeout(() => resolve(window.showTimes.writes.length - before), {milliseconds});
        }})""")


def hidden_in_scene(show):
    """Hidden in the message scene, the page writes nothing; shown again, the
    pause under way keeps the time it had left, and the show goes on."""
    show.at_key_pause("show", "first_key_pause")
    show.chromium.evaluate(RECORD_TIMES)
    other_tab = open_other_tab(show)
    show.press("space")
    show.wait_until_scene_started()
    hide(show, other_tab)
    written = watch(show, HIDDEN_WATCH_MS)
    if written:
        raise CaseFailed(f"{written} writes while the page was hidden")
    bring_back(show)
    show.at_key_pause("show", "second_key_pause")
    times = show.chromium.evaluate("window.showTimes")
    if [state for state, _ in times["visibility"]] != ["hidden", "visible"]:
        raise CaseFailed(f"the page's visibility went {times['visibility']}")
    (_, hidden_at), (_, shown_at) = times["visibility"]
    key_at = times["keys"][0]
    before = [at for at in times["writes"] if at < hidden_at]
    after = [at for at in times["writes"] if at >= hidden_at]
    if after[0] < shown_at:
        raise CaseFailed(f"a write {shown_at - after[0]:.1f} ms before the page was shown again")
    # The next line was due one pause after the last one's due time, its beat
    # counted from the key; the program counts from the moment it took the
    # key, which is later, so this is the least time it may have left.
    lines_before = len([at for at in before if at >= key_at])
    left = max(0.0, key_at + lines_before * LINE_PAUSE_MS - hidden_at)
    if after[0] < shown_at + left - 1:
        raise CaseFailed(f"the next line came {after[0] - shown_at:.1f} ms after the page was shown,"
                         f" its pause had {left:.1f} ms left; {times}")
    print(f"hidden after line {lines_before} with {left:.1f} ms of its pause left;"
          f" the next line came {after[0] - shown_at:.1f} ms after the page was shown again")
    show.press("space")
    show.wait_for_end("show")


def hidden_at_key_pause(show):
    """Hidden at a key pause and shown again, the page still waits for a key."""
    show.at_key_pause("show", "first_key_pause")
    show.chromium.evaluate(RECORD_TIMES)
    hide(show, open_other_tab(show))
    written = watch(show, HIDDEN_WATCH_MS)
    bring_back(show)
    written += watch(show, KEY_PAUSE_WATCH_MS)
    if written:
        raise CaseFailed(f"{written} writes at the key pause without a key")
    show.at_key_pause("show", "first_key_pause")
    whole_show("space", "space")(show)


def focus(show):
    """A click or a key anywhere gives the terminal the keyboard back; a
    character key that does so also reaches the show."""
    show.at_key_pause("show", "first_key_pause")
    focused = "document.activeElement === window.releaseScreen.terminal.textarea"
    for way in ("click", "character key"):
        show.chromium.evaluate("document.activeElement.blur()")
        if show.chromium.evaluate(focused):
            raise CaseFailed("the terminal keeps the keyboard when blurred")
        if way == "click":
            show.chromium.click(5, 5)
        else:
            show.press(way)
        if not show.chromium.evaluate(focused):
            raise CaseFailed(f"a {way} outside the terminal does not give it the keyboard")
    show.at_key_pause("show", "second_key_pause")
    show.press("space")
    show.wait_for_end("show")


# A phone's window both ways up, in CSS pixels.
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)
TURN_HINT = "Turn the phone"

LAYOUT = """
(() => {
  const terminal = window.releaseScreen.terminal;
  const box = () => {
    const grid = document.querySelector(".xterm-screen").getBoundingClientRect();
    return [grid.left, grid.top, grid.right, grid.bottom];
  };
  const status = document.getElementById("status").getBoundingClientRect();
  const grid = box();
  // The grid one font size larger: it must not fit any more.
  const fontSize = terminal.options.fontSize;
  terminal.options.fontSize = fontSize + 1;
  const larger = box();
  terminal.options.fontSize = fontSize;
  return {grid, larger, status: [status.top, status.bottom], fontSize,
          viewport: [visualViewport.width, visualViewport.height, visualViewport.scale],
          scrollWidth: document.scrollingElement.scrollWidth,
          scrollLeft: document.scrollingElement.scrollLeft};
})()
"""


def layout_faults(layout):
    """What is wrong with the page's layout on the screen it has, in words."""
    width, height, scale = layout["viewport"]
    left, top, right, bottom = layout["grid"]
    faults = []
    if scale != 1:
        faults.append(f"the page is zoomed to {scale}")
    if left < 0 or top < 0 or right > width or bottom > height:
        faults.append(f"the grid spans {layout['grid']}, outside the {width}x{height} viewport")
    if layout["scrollWidth"] > width or layout["scrollLeft"] != 0:
        faults.append(f"the document is {layout['scrollWidth']} wide in a {width} wide viewport")
    if layout["status"][1] > height or layout["status"][0] < bottom:
        faults.append(f"the status line at {layout['status']} is not between the grid and the bottom")
    larger_left, larger_top, larger_right, larger_bottom = layout["larger"]
    if larger_right - larger_left <= width and larger_bottom - larger_top <= layout["status"][0]:
        faults.append(f"font size {layout['fontSize']} is not the largest that fits")
    return faults


def phone_both_ways_up(show):
    """The whole grid fits a phone's screen upright and on its side, the page
    turning with it; only upright does the line under it suggest turning."""
    font_sizes = {}
    for name, (width, height) in (("portrait", PORTRAIT), ("landscape", LANDSCAPE), ("portrait-again", PORTRAIT)):
        if name == "portrait":
            show.on_phone(width, height)
        else:
            # Turning the phone: the page fits itself to the new window.
            before = show.chromium.evaluate("window.releaseScreen.terminal.options.fontSize")
            show.chromium.emulate_phone(width, height)
            show.wait_for(lambda: show.chromium.evaluate("window.releaseScreen.terminal.options.fontSize") != before,
                          f"the page to fit itself to the phone turned ({name})")
        show.at_key_pause("show", "first_key_pause")
        faults = layout_faults(show.chromium.evaluate(LAYOUT))
        if faults:
            show.screenshot(name)
            raise CaseFailed(f"{name}: " + "; ".join(faults))
        if (TURN_HINT in show.words()) != (height > width):
            raise CaseFailed(f"{name}: the line under the screen says {show.words()!r}")
        show.screenshot(name)
        font_sizes[name] = show.chromium.evaluate("window.releaseScreen.terminal.options.fontSize")
    if not font_sizes["portrait"] == font_sizes["portrait-again"] < font_sizes["landscape"]:
        raise CaseFailed(f"font sizes {font_sizes}: the picture on the side is not the bigger")


def tap_is_a_key(show):
    """On a touch screen a tap on the screen passes a key pause, one key, and
    leaves no text field focused (that would raise the on-screen keyboard)."""
    show.on_phone(*PORTRAIT)
    show.count_keys()
    for pause, after in (("first_key_pause", "second_key_pause"), ("second_key_pause", None)):
        show.at_key_pause("show", pause)
        keys_before = show.keys_seen()
        show.chromium.tap(*show.screen_middle())
        if show.keys_seen() != keys_before + 1:
            raise CaseFailed(f"a tap at the {pause} made {show.keys_seen() - keys_before} keys, not one")
        editable = show.chromium.evaluate(
            "(e => e.tagName + (e.isContentEditable || ['INPUT', 'TEXTAREA'].includes(e.tagName) ? ' editable' : ''))"
            "(document.activeElement)")
        if editable.endswith(" editable"):
            raise CaseFailed(f"after a tap the focus is in a text field ({editable})")
        if after:
            show.at_key_pause("show", after)
    show.wait_for_end("show")


def click_is_no_key(show):
    """With a mouse, a click on the screen gives the terminal the keyboard and
    is no key press."""
    show.at_key_pause("show", "first_key_pause")
    show.count_keys()
    show.chromium.evaluate("document.activeElement.blur()")
    show.chromium.click(*show.screen_middle())
    if show.keys_seen() != 0:
        raise CaseFailed(f"a click on the screen made {show.keys_seen()} keys")
    if not show.chromium.evaluate("document.activeElement === window.releaseScreen.terminal.textarea"):
        raise CaseFailed("a click on the screen does not give the terminal the keyboard")
    show.press("space")
    show.at_key_pause("show", "second_key_pause")
    show.press("space")
    show.wait_for_end("show")


STATUS_LINE = """
(line => ({words: document.getElementById("words").textContent, status: line.dataset.status,
           title: line.title, again: !document.getElementById("play-again").hidden}))
(document.getElementById("status"))
"""


def ended_in_words(show, status):
    """The line under the screen tells the end without its status, which
    scripts find in its data-status and title; it offers to play again."""
    line = show.chromium.evaluate(STATUS_LINE)
    if "status" in line["words"] or str(status) in line["words"] or not line["words"]:
        raise CaseFailed(f"the line under the screen says {line['words']!r}")
    if line["status"] != str(status) or f"exit status {status}" not in line["title"]:
        raise CaseFailed(f"the line's data-status is {line['status']!r} and its title {line['title']!r}")
    if not line["again"]:
        raise CaseFailed("the end offers no second play")


def played_again(show):
    """The end offers the show again; it plays from the start in the same
    page, picture for picture as the first time."""
    show.count_keys()
    for play in ("first", "second"):
        for pause in ("first_key_pause", "second_key_pause"):
            show.at_key_pause("show", pause)
            show.press("space")
        show.wait_for_end("show")
        ended_in_words(show, 0)
        if play == "first":
            show.chromium.click(*show.middle("#play-again"))
            show.wait_for(lambda: show.chromium.evaluate("window.releaseScreen.status === null"),
                          "the show to start again")
    if show.keys_seen() != 4:
        raise CaseFailed(f"{show.keys_seen()} keys reached the show in two plays, not 4")


def break_in_words(show):
    show.at_key_pause("show", "first_key_pause")
    show.press("Ctrl-C")
    show.wait_for_end("break-first-pause")
    ended_in_words(show, show.expected_status("break-first-pause"))


def no_program(show):
    """Where the program cannot be loaded the page says so."""
    show.wait_for(lambda: "did not load" in show.words(), "the page to say its program did not load")
    show.screenshot("no-program")



def png_pixels(data):
    """The rows of an 8-bit RGB or RGBA PNG (as Chromium's screenshots are),
    each a list of (red, green, blue)."""
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or kind not in (2, 6) or data[28] != 0:
        raise CaseFailed(f"a screenshot in an unexpected PNG form ({depth} bits, colour type {kind})")
    chunks, at = b"", 8
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        if name == b"IDAT":
            chunks += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(chunks)
    size = 3 if kind == 2 else 4
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind_of_filter, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - size] if x >= size else 0
            up = previous[x]
            up_left = previous[x - size] if x >= size else 0
            if kind_of_filter == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind_of_filter == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind_of_filter == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind_of_filter == 4:
                estimate = left + up - up_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - up_left), 2, up_left))[2]
                row[x] = (row[x] + nearest) & 0xFF
        rows.append([tuple(row[x:x + 3]) for x in range(0, stride, size)])
        previous = row
    return rows


# Where the show's cursor is: its cell's box on the page in CSS pixels.
CURSOR_CELL = """
(() => {
  const terminal = window.releaseScreen.terminal;
  const buffer = terminal.buffer.active;
  const grid = document.querySelector(".xterm-screen").getBoundingClientRect();
  const width = grid.width / terminal.cols, height = grid.height / terminal.rows;
  return [grid.left + buffer.cursorX * width, grid.top + buffer.cursorY * height, width, height];
})()
"""
# Runs before the page's own scripts: starting a worker fails, as it does in a
# page whose content security policy allows none.
WORKERS_REFUSED = """
window.Worker = function Worker() {
  throw new DOMException("workers are not allowed here", "SecurityError");
};
"""
# Pictures of the cursor's cell taken until both halves of the blink are seen:
# the blink changes every 8/70 s, each picture takes a frame or more.
CURSOR_PICTURES = 200


def cursor_blinks(show):
    """The cursor is the PC's: an underline at the bottom of the cursor's
    cell, in its foreground colour, there for one half of the blink and gone
    for the other; the terminal draws none of its own beside it."""
    show.at_key_pause("show", "first_key_pause")
    left, top, width, height = show.chromium.evaluate(CURSOR_CELL)
    grey = (0xAA, 0xAA, 0xAA)
    seen = set()
    for _ in range(CURSOR_PICTURES):
        cell = show.pixels(left, top, width, height)
        if all(pixel == (0, 0, 0) for row in cell for pixel in row):
            phase = "off"
        else:
            lit = [y for y, row in enumerate(cell) if sum(pixel == grey for pixel in row) > len(row) // 2]
            if not lit or min(lit) < len(cell) * 3 // 4:
                raise CaseFailed(f"the cursor's lit rows are {lit} of {len(cell)}: no underline at the cell's bottom")
            phase = "on"
        if phase not in seen:
            seen.add(phase)
            show.screenshot(f"cursor-{phase}")
        if len(seen) == 2:
            return
    raise CaseFailed(f"in {CURSOR_PICTURES} pictures the cursor was only ever {seen.pop()}: it does not blink")


def glyphs_cell_for_cell(window, scale):
    """In a window of that size the grid is 640 x 400 pixels times the scale,
    and every cell shows its glyph pixel for pixel, each pixel scale x scale
    screen pixels in the cell's foreground or background colour: no blur, no
    seams between block and line glyphs."""
    def run(show):
        width, height = window
        show.chromium.page("Emulation.setDeviceMetricsOverride", width=width, height=height,
                           deviceScaleFactor=1, mobile=False)
        show.load(show.url)
        picture = show.picture("show", "first_key_pause")
        show.wait_for_picture(picture)
        # The cursor's underline would cover its cell's glyph half the time.
        show.chromium.evaluate("document.querySelector('.pc-cursor').style.visibility = 'hidden'")
        grid = show.chromium.evaluate(
            "(box => [box.left, box.top, box.width, box.height])"
            "(document.querySelector('.xterm-screen').getBoundingClientRect())")
        if grid[2:] != [640 * scale, 400 * scale]:
            raise CaseFailed(f"the grid is {grid[2]} x {grid[3]}, not {640 * scale} x {400 * scale}")
        shot = show.pixels(*grid)
        show.screenshot(f"scale-{scale}")
        wrong = []
        for index, (character, attribute) in enumerate(picture.cells):
            row, column = divmod(index, COLUMNS)
            foreground = PC_COLOURS[attribute & 0x0F]
            background = PC_COLOURS[(attribute >> 4) & 0x07]
            bits = show.glyphs[character * 16:character * 16 + 16]
            differ = 0
            for y in range(16 * scale):
                line = shot[row * 16 * scale + y]
                for x in range(8 * scale):
                    lit = bits[y // scale] & (0x80 >> (x // scale))
                    colour = foreground if lit else background
                    if line[column * 8 * scale + x] != (colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF):
                        differ += 1
            if differ:
                wrong.append(f"row {row}, column {column} (byte {character:#04x}): {differ} pixels")
        if wrong:
            raise CaseFailed(f"{len(wrong)} cells do not show their glyph exactly:\n  " + "\n  ".join(wrong[:20]))

    return run


# The browsers the cases run in, by the renderer the page must draw with
# there: WebGL where the browser's WebGL passes for a graphics processor's;
# the DOM renderer where there is no WebGL, and where WebGL is the browser's
# software renderer.
BROWSERS = {
    "webgl": (browser.WEBGL_AS_GPU, "webgl"),
    "dom": (None, "dom"),
    "software-webgl": (browser.WEBGL_SOFTWARE, "dom"),
}

# Each case: the browser (above), the page (the published folder's, the
# one-file page opened from disk, the folder without its program, or the
# folder in a page that may not start workers), and what is done. Each key
# pause meets a cursor key, a character key and a lone Esc across the cases.
CASES = {
    "show-webgl-cursor-then-character": ("webgl", "site", whole_show("cursor key", "character key")),
    "show-webgl-esc-then-cursor": ("webgl", "site", whole_show("Esc", "cursor key")),
    "show-dom-character-then-esc": ("dom", "site", whole_show("character key", "Esc")),
    "show-dom-cursor-then-character": ("dom", "site", whole_show("cursor key", "character key")),
    "show-software-webgl-draws-with-dom": ("software-webgl", "site", whole_show("cursor key", "Esc")),
    "show-one-file-from-disk-webgl": ("webgl", "one-file", whole_show("character key", "cursor key")),
    "typed-ahead-webgl": ("webgl", "site", typed_ahead),
    "break-first-pause-webgl": ("webgl", "site", break_at_pause("first", "Ctrl-C")),
    "break-second-pause-webgl": ("webgl", "site", break_at_pause("second", "Ctrl-C")),
    "ctrl-break-first-pause-webgl": ("webgl", "site", break_at_pause("first", "Ctrl-Break")),
    "break-in-scene-webgl": ("webgl", "site", break_in_scene),
    "break-in-scene-dom": ("dom", "site", break_in_scene),
    "focus-by-click-and-key-webgl": ("webgl", "site", focus),
    "paste-then-break-webgl": ("webgl", "site", paste_then_break),
    "disposed-at-key-pause-webgl": ("webgl", "site", disposed("first key pause")),
    "disposed-in-message-scene-webgl": ("webgl", "site", disposed("message scene")),
    "disposed-in-wipe-dom": ("dom", "site", disposed("wipe")),
    "hidden-in-message-scene-webgl": ("webgl", "site", hidden_in_scene),
    "hidden-at-key-pause-dom": ("dom", "site", hidden_at_key_pause),
    "phone-both-ways-up-webgl": ("webgl", "site", phone_both_ways_up),
    "phone-both-ways-up-dom": ("dom", "site", phone_both_ways_up),
    "tap-is-a-key-webgl": ("webgl", "site", tap_is_a_key),
    "tap-is-a-key-dom": ("dom", "site", tap_is_a_key),
    "click-on-screen-is-no-key-webgl": ("webgl", "site", click_is_no_key),
    "play-again-webgl": ("webgl", "site", played_again),
    "play-again-one-file-from-disk-dom": ("dom", "one-file", played_again),
    "break-in-words-webgl": ("webgl", "site", break_in_words),
    "program-missing-webgl": ("webgl", "site without its program", no_program),
    "cursor-blinks-webgl": ("webgl", "site", cursor_blinks),
    "cursor-blinks-dom": ("dom", "site", cursor_blinks),
    "cursor-blinks-without-a-worker-dom": ("dom", "site that may not start workers", cursor_blinks),
    "cursor-blinks-one-file-from-disk-webgl": ("webgl", "one-file", cursor_blinks),
    "glyphs-cell-for-cell-webgl": ("webgl", "site", glyphs_cell_for_cell((1280, 800), 1)),
    "glyphs-cell-for-cell-dom": ("dom", "site", glyphs_cell_for_cell((1280, 800), 1)),
    "glyphs-twice-as-large-webgl": ("webgl", "site", glyphs_cell_for_cell((1400, 900), 2)),
    "glyphs-twice-as-large-dom": ("dom", "site", glyphs_cell_for_cell((1400, 900), 2)),
}
# Cases that need a window another tab can hide (headless Chromium never hides
# a page): they run in a virtual X display of their own.
IN_A_WINDOW = {"hidden-in-message-scene-webgl", "hidden-at-key-pause-dom"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true", help="print the cases, one a line")
    parser.add_argument("--site", type=pathlib.Path)
    parser.add_argument("--one-file-page", type=pathlib.Path)
    parser.add_argument("--glyphs", type=pathlib.Path, help="the PC's glyphs, 16 bytes for each byte")
    parser.add_argument("--pictures", type=pathlib.Path)
    parser.add_argument("--artifacts", type=pathlib.Path)
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES))
        return 0
    if not (arguments.site and arguments.one_file_page and arguments.glyphs and arguments.pictures
            and arguments.artifacts and arguments.case):
        parser.error("--site, --one-file-page, --glyphs, --pictures, --artifacts and a case are needed")
    chromium_path = browser.find_chromium()
    if not chromium_path:
        print("skipped: chromium is not installed")
        return SKIPPED
    setup, page, run = CASES[arguments.case]
    webgl, renderer = BROWSERS[setup]
    for old in arguments.artifacts.glob(f"{arguments.case}-*.png"):
        old.unlink()
    with contextlib.ExitStack() as stack:
        site = arguments.site
        if page == "site without its program":
            site = pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="release-screen-site-")))
            shutil.copytree(arguments.site, site, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("release_screen.wasm"))
        display = None
        if arguments.case in IN_A_WINDOW:
            if not shutil.which("Xvfb"):
                print("skipped: Xvfb is not installed")
                return SKIPPED
            display = stack.enter_context(browser.x_display())
        url = stack.enter_context(browser.serve(site))
        chromium = stack.enter_context(browser.Chromium(chromium_path, webgl=webgl, display=display))
        if page == "site that may not start workers":
            chromium.page("Page.addScriptToEvaluateOnNewDocument", source=WORKERS_REFUSED)
        show = Show(chromium, arguments.pictures, arguments.glyphs.read_bytes(), arguments.artifacts, arguments.case)
        try:
            show.load(arguments.one_file_page.resolve().as_uri() if page == "one-file" else url)
            drawn_by = chromium.evaluate(browser.RENDERER)
            if drawn_by != renderer:
                raise CaseFailed(f"the page draws with the {drawn_by} renderer, not the {renderer} one")
            run(show)
        except CaseFailed as failure:
            print(f"FAILED {arguments.case}: {failure}")
            show.screenshot("failure")
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
