#!/usr/bin/env python3
"""The release screen's web page in each browser engine: what its screen shows,
cell for cell (through window.releaseScreen.screen()) and pixel for pixel
(screenshots against the font's bitmaps) at several sizes and pixel ratios,
against the pictures the host's model draws from the same script; its key
pauses, keys typed ahead, a flood of keys and the break key; a phone's screen
both ways up and its taps; the cursor; what a screen reader is given; the end
in words, the keyboard at the end and plays again, 200 of them; the hidden
page; an embedding page's end of the show. Each run is one case in one
engine, and ends with no console error and no failed request:

    page_test.py --engine NAME --site DIR --one-file-page FILE --glyphs FILE --pictures DIR --artifacts DIR CASE
    page_test.py --list

The page is driven through the engines' driver layer (engines/) as a
browser's user and an embedding page would drive it: by JavaScript in the
page, real key, mouse and touch events, screenshots, the window's size and
pixel ratio. Exits 0 when the case passes, 1 when it fails, 77 when it cannot
run here (the engine is missing, or cannot do what the case needs)."""

import argparse
import base64
import contextlib
import pathlib
import shutil
import sys
import tempfile
import time

import engines
from screen_pictures import HEIGHT, WIDTH, Picture, pixel_faults

SKIPPED = 77
# What the page is given the longest to show a picture or end: a bound for a
# failure, never a wait for success (the whole show takes about 3.5 s).
PATIENCE = 60

# Each key by its DOM name, and the modifiers held with it.
KEYS = {
    "cursor key": ("ArrowDown",),
    "character key": ("a",),
    "Esc": ("Escape",),
    "Tab": ("Tab",),
    "Shift-Tab": ("Tab", "Shift"),
    "space": (" ",),
    "Enter": ("Enter",),
    "Ctrl-C": ("c", "Control"),
    "Ctrl-Break": ("Pause", "Control"),
}

# What the page's screen shows now, through the page's hook, and the show's
# status: the cells travel as base64.
SCREEN = """
(() => {
  const show = window.releaseScreen;
  if (!show) return null;
  const screen = show.screen();
  let bytes = "";
  for (const byte of screen.cells) bytes += String.fromCharCode(byte);
  return { columns: screen.columns, rows: screen.rows, cells: btoa(bytes),
           cellsAreBytes: screen.cells instanceof Uint8Array,
           cursor: [screen.cursorRow, screen.cursorColumn], changedAt: screen.changedAt,
           now: performance.now(), status: show.status };
})()
"""

# From now on, the time of every change of the screen (screen().changedAt,
# looked at every 4 ms: the show's lines come 50 ms apart at least), of every
# key pressed and of every change of the page's visibility, on its clock.
RECORD_TIMES = """
(() => {
  const times = { changes: [], keys: [], visibility: [] };
  window.showTimes = times;
  let last = window.releaseScreen.screen().changedAt;
  setInterval(() => {
    const at = window.releaseScreen.screen().changedAt;
    if (at !== last) times.changes.push(last = at);
  }, 4);
  window.addEventListener("keydown", () => times.keys.push(performance.now()), true);
  window.addEventListener("visibilitychange",
                          () => times.visibility.push([document.visibilityState, performance.now()]), true);
  return true;
})()
"""
# How long a hidden page is watched for changes: longer than the whole
# message scene takes (19 lines 70 ms apart).
HIDDEN_WATCH_MS = 2000
# How long a key pause is watched for changes after something that must not
# pass it: ten of the wipe's pauses, in which a key would have started it.
KEY_PAUSE_WATCH_MS = 500
LINE_PAUSE_MS = 70

# From now on, window.endsSeen counts the times the page tells an end (its
# status line's data-status set).
COUNT_ENDS = """
(() => {
  window.endsSeen = 0;
  new MutationObserver((changes) => { window.endsSeen += changes.filter(
    (change) => change.target.dataset.status !== undefined).length; })
    .observe(document.getElementById("status"), { attributeFilter: ["data-status"] });
  return true;
})()
"""


class CaseFailed(Exception):
    pass


class Show:
    """The page in one browser engine, and what the case does to it."""

    def __init__(self, engine, pictures, glyphs, artifacts):
        self.engine = engine
        self.glyphs = glyphs
        self.pictures = pictures
        self.artifacts = artifacts

    def load(self, url):
        self.url = url
        self.engine.open(url)
        self.wait_for(lambda: self.evaluate("!!window.releaseScreen"), "the page to start the show")

    def evaluate(self, expression):
        return self.engine.evaluate(expression)

    def wait_for(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise CaseFailed(f"waited {PATIENCE} s for {what}")
            time.sleep(0.01)

    def screen(self):
        shown = self.evaluate(SCREEN)
        if shown:
            shown["cells"] = base64.b64decode(shown["cells"])
        return shown

    def picture(self, moment, name):
        return Picture(self.pictures / moment / f"{name}.screen")

    def expected_status(self, moment):
        return int((self.pictures / moment / "status").read_text())

    def words_given(self, moment):
        """The words the model's console gives a screen reader, line by line."""
        return (self.pictures / moment / "words").read_text(encoding="utf-8").splitlines()

    def wait_for_picture(self, picture):
        """Waits until the screen shows the picture, cell for cell."""
        last = {}

        def shown():
            last["screen"] = self.screen()
            return last["screen"] and not picture.differences(last["screen"])

        try:
            self.wait_for(shown, f"the picture {picture.name}")
        except CaseFailed:
            differences = picture.differences(last["screen"]) if last["screen"] else ["no screen"]
            raise CaseFailed(f"the page does not show {picture.name}; {len(differences)} differences:\n  "
                             + "\n  ".join(differences[:20]))
        return last["screen"]

    def at_key_pause(self, moment, name):
        """Waits for a key pause's picture; the show must be waiting there."""
        screen = self.wait_for_picture(self.picture(moment, name))
        if screen["status"] is not None:
            raise CaseFailed(f"the show ended with status {screen['status']} at {name}")
        return screen

    def press(self, key):
        self.engine.press(*KEYS[key])

    def wait_for_status(self):
        found = {}

        def ended():
            found["status"] = self.evaluate("window.releaseScreen.status")
            return found["status"] is not None

        self.wait_for(ended, "the show to end")
        return found["status"]

    def wait_for_end(self, moment):
        """Waits for the status; then the end's picture must be shown."""
        status = self.wait_for_status()
        expected = self.expected_status(moment)
        if status != expected:
            raise CaseFailed(f"exit status {status}, expected {expected}")
        self.wait_for_picture(self.picture(moment, "end"))
        self.screenshot("end")

    def wait_until_changed_from(self, picture, what):
        self.wait_for(lambda: picture.differences(self.screen()), what)

    def wait_until_scene_started(self):
        """Waits until the message scene has written its first line."""
        self.wait_until_changed_from(self.picture("show", "first_key_pause"), "the message scene to start")

    def changes_within(self, milliseconds):
        """Lets the page run on its own for a while; whether its screen
        changed meanwhile."""
        return self.evaluate(f"""
            new Promise((resolve) => {{
              const before = window.releaseScreen.screen().changedAt;
              setTimeout(() => resolve(window.releaseScreen.screen().changedAt !== before), {milliseconds});
            }})""")

    def box(self, selector):
        """The box of the element the selector finds: left, top, width,
        height in the page's pixels."""
        return self.evaluate(f"(box => [box.left, box.top, box.width, box.height])"
                             f"(document.querySelector({selector!r}).getBoundingClientRect())")

    def middle(self, selector):
        left, top, width, height = self.box(selector)
        return left + width / 2, top + height / 2

    def focused(self):
        return self.evaluate("document.activeElement.id || document.activeElement.tagName")

    def words(self):
        return self.evaluate("document.getElementById('words').textContent")

    def set_window(self, width, height, phone=False):
        """From now on, a window of width x height of the page's pixels, at
        the pixel ratio the engine was started with; a phone's (touch, no
        mouse, three screen pixels to a page's pixel) if phone."""
        if phone:
            self.engine.require("phone")
            self.engine.require("touch")
            self.engine.set_viewport(width, height, PHONE_PIXEL_RATIO, touch=True)
        else:
            self.engine.set_viewport(width, height, self.pixel_ratio)

    def drawn(self):
        """Waits until two frames have been drawn, so that what was changed
        is shown."""
        self.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")

    def picture_box(self):
        """The page's picture of the screen: its box in screen pixels, whole
        where the page placed it right (left, top, width, height), and how far
        its corner is off a whole screen pixel."""
        ratio = self.evaluate("window.devicePixelRatio")
        left, top, width, height = (value * ratio for value in self.box("#screen canvas"))
        box = [round(left), round(top), round(width), round(height)]
        return box, max(abs(left - box[0]), abs(top - box[1]))

    def screen_pixels(self):
        """What the page's picture of the screen shows, in screen pixels (an
        engines.Picture), and how far its corner is off a whole screen pixel."""
        self.drawn()
        box, off = self.picture_box()
        return self.engine.screenshot().crop(*box), off

    def screenshot(self, name):
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.engine.screenshot().save(self.artifacts / f"{name}.png")


def whole_show(first_key, second_key):
    """A whole show, each key pause passed by one key, whatever its codes: a
    key in two codes counts as one press, so the second pause still waits.
    The keys the show takes go no further (a Tab moves no focus)."""
    def run(show):
        screen = show.at_key_pause("show", "first_key_pause")
        if not (screen["cellsAreBytes"] and isinstance(screen["changedAt"], (int, float))
                and 0 <= screen["changedAt"] <= screen["now"]):
            raise CaseFailed(f"screen() gives cells as bytes {screen['cellsAreBytes']},"
                             f" changedAt {screen['changedAt']} at {screen['now']}")
        show.screenshot("first-key-pause")
        show.press(first_key)
        show.at_key_pause("show", "second_key_pause")
        show.press(second_key)
        show.wait_for_end("show")
        if show.focused() != "screen":
            raise CaseFailed(f"the keys moved the focus to {show.focused()}")

    return run


def typed_ahead(show):
    show.at_key_pause("show", "first_key_pause")
    show.press("character key")
    show.wait_until_scene_started()
    show.press("space")
    if not show.picture("show", "second_key_pause").differences(show.screen()):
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


def break_in_scene(key):
    def run(show):
        show.at_key_pause("show", "first_key_pause")
        show.press("space")
        show.wait_until_scene_started()
        show.press(key)
        expect_end_of_break_in_scene(show)

    return run


def expect_end_of_break_in_scene(show):
    status = show.wait_for_status()
    screen = show.screen()
    # The line shown when the break came is not known to the test: the end
    # must be the model's end for one of the scene's lines.
    for line in range(1, 20):
        moment = f"break-after-line-{line}"
        if not show.picture(moment, "end").differences(screen):
            if status != show.expected_status(moment):
                raise CaseFailed(f"exit status {status}, expected {show.expected_status(moment)}")
            print(f"the break came while line {line} was shown")
            show.screenshot("end")
            return
    raise CaseFailed("the end is none of the model's ends for a break in the message scene")


# More keys than the program's queue holds (128), all at once: key events
# made by the page's script, as the browser's would come, so that the flood
# is over long before the message scene.
FLOOD = """
(() => {
  const screen = document.getElementById("screen");
  for (let key = 0; key < 160; ++key) {
    screen.dispatchEvent(new KeyboardEvent("keydown", { key: "a", code: "KeyA", bubbles: true, cancelable: true }));
  }
  return true;
})()
"""


def key_flood_then_break(show):
    """Keys typed in the message scene past the room the program has for them
    are dropped, and the break key after them still ends the show."""
    show.at_key_pause("show", "first_key_pause")
    show.press("space")
    show.wait_until_scene_started()
    show.evaluate(FLOOD)
    show.press("Ctrl-C")
    expect_end_of_break_in_scene(show)


def disposed(moment, how):
    """The embedding page removes the show's element or disposes of the show
    at the first key pause, in the message scene or in the wipe: the
    program's next line write fails, and it ends once, with the failed
    write's status and report, never with status 0."""

    def run(show):
        show.evaluate(COUNT_ENDS)
        show.at_key_pause("show", "first_key_pause")
        if moment != "first key pause":
            show.press("space")
            show.wait_until_scene_started()
        if moment == "wipe":
            show.at_key_pause("show", "second_key_pause")
            show.press("space")
            show.wait_until_changed_from(show.picture("show", "second_key_pause"), "the wipe to start")
        show.evaluate("document.getElementById('screen').remove()" if how == "removed"
                      else "window.releaseScreen.dispose()")
        status = show.wait_for_status()
        ends, report = show.evaluate("[window.endsSeen, document.getElementById('status').dataset.report]")
        if status != 101 or ends != 1:
            raise CaseFailed(f"exit status {status}, told {ends} times; expected status 101 once")
        scene = "message scene" if moment != "wipe" else "wipe"
        first_line = moment == "first key pause"
        expected = f"Runtime error 101 at {scene} line "
        line = report[len(expected):-2]
        if not (report.startswith(expected) and report.endswith(".\n") and line.isdigit()
                and (line == "1") == first_line):
            raise CaseFailed(f"the report is {report!r}, expected {expected!r}"
                             + ("1" if first_line else "and a line after the first"))
        if how == "disposed" and show.evaluate("document.querySelector('#screen canvas')"):
            raise CaseFailed("the show disposed of is still in its element")

    return run


def hidden_in_scene(show):
    """Hidden in the message scene, the page draws nothing; shown again, the
    pause under way keeps the time it had left, and the show goes on."""
    show.at_key_pause("show", "first_key_pause")
    show.evaluate(RECORD_TIMES)
    show.press("space")
    show.wait_until_scene_started()
    show.engine.hide()
    if show.changes_within(HIDDEN_WATCH_MS):
        raise CaseFailed("the screen changed while the page was hidden")
    show.engine.show()
    show.at_key_pause("show", "second_key_pause")
    times = show.evaluate("window.showTimes")
    if [state for state, _ in times["visibility"]] != ["hidden", "visible"]:
        raise CaseFailed(f"the page's visibility went {times['visibility']}")
    (_, hidden_at), (_, shown_at) = times["visibility"]
    key_at = times["keys"][0]
    before = [at for at in times["changes"] if key_at <= at < hidden_at]
    after = [at for at in times["changes"] if at >= hidden_at]
    if after[0] < shown_at:
        raise CaseFailed(f"a change {shown_at - after[0]:.1f} ms before the page was shown again")
    # The next line was due one pause after the last one's due time, its beat
    # counted from the key; the program counts from the moment it took the
    # key, which is later, so this is the least time it may have left.
    left = max(0.0, key_at + len(before) * LINE_PAUSE_MS - hidden_at)
    if after[0] < shown_at + left - 1:
        raise CaseFailed(f"the next line came {after[0] - shown_at:.1f} ms after the page was shown,"
                         f" its pause had {left:.1f} ms left; {times}")
    print(f"hidden after line {len(before)} with {left:.1f} ms of its pause left;"
          f" the next line came {after[0] - shown_at:.1f} ms after the page was shown again")
    show.press("space")
    show.wait_for_end("show")


def hidden_at_key_pause(show):
    """Hidden at a key pause and shown again, the page still waits for a key."""
    show.at_key_pause("show", "first_key_pause")
    show.engine.hide()
    changed = show.changes_within(HIDDEN_WATCH_MS)
    show.engine.show()
    if changed or show.changes_within(KEY_PAUSE_WATCH_MS):
        raise CaseFailed("the screen changed at the key pause without a key")
    whole_show("space", "space")(show)


def focus(show):
    """While the show plays, a click or a key anywhere gives the screen the
    keyboard; a key that does so also reaches the show."""
    show.at_key_pause("show", "first_key_pause")
    for way in ("click", "character key"):
        show.evaluate("document.activeElement.blur()")
        if show.focused() == "screen":
            raise CaseFailed("the screen keeps the keyboard when blurred")
        if way == "click":
            show.engine.click(5, 5)
        else:
            show.press(way)
        if show.focused() != "screen":
            raise CaseFailed(f"a {way} outside the screen does not give it the keyboard")
    show.at_key_pause("show", "second_key_pause")
    show.press("space")
    show.wait_for_end("show")


# A phone's window both ways up, in the page's pixels, three screen pixels each.
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)
PHONE_PIXEL_RATIO = 3
TURN_HINT = "Turn the phone"

LAYOUT = """
(() => {
  const box = (element) => { const b = element.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
  return { picture: box(document.querySelector("#screen canvas")), room: box(document.getElementById("screen")),
           status: box(document.getElementById("status")), ratio: window.devicePixelRatio,
           viewport: [visualViewport.width, visualViewport.height, visualViewport.scale],
           scrollWidth: document.scrollingElement.scrollWidth, scrollLeft: document.scrollingElement.scrollLeft };
})()
"""


def layout_faults(layout):
    """What is wrong with the page's layout on the screen it has, in words:
    the picture must be inside the window, as large as fits the room the
    page gives it (each of the PC's pixels a whole number of screen pixels
    where 640x400 of the page's pixels fit, else touching the room's sides),
    and the status line right under it."""
    width, height, scale = layout["viewport"]
    ratio = layout["ratio"]
    left, top, right, bottom = layout["picture"]
    room = [value * ratio for value in layout["room"]]
    room_width, room_height = int(room[2] - room[0] + 1e-6), int(room[3] - room[1] + 1e-6)
    picture_width, picture_height = round((right - left) * ratio), round((bottom - top) * ratio)
    faults = []
    if scale != 1:
        faults.append(f"the page is zoomed to {scale}")
    if left < 0 or top < 0 or right > width or bottom > height:
        faults.append(f"the picture spans {layout['picture']}, outside the {width}x{height} window")
    if layout["scrollWidth"] > width or layout["scrollLeft"] != 0:
        faults.append(f"the document is {layout['scrollWidth']} wide in a {width} wide window")
    if not bottom <= layout["status"][1] <= bottom + 2 or layout["status"][3] > height:
        faults.append(f"the status line at {layout['status']} is not right under the picture {layout['picture']}")
    if picture_width > room_width or picture_height > room_height:
        faults.append(f"the picture of {picture_width}x{picture_height} screen pixels does not fit its room"
                      f" of {room_width}x{room_height}")
    fits_640_by_400 = room_width >= 640 * ratio and room_height >= 400 * ratio
    times = picture_width // 640
    if fits_640_by_400:
        if picture_width != 640 * times or picture_height != 400 * times:
            faults.append(f"the picture is {picture_width}x{picture_height} screen pixels, not a whole multiple")
        elif 640 * (times + 1) <= room_width and 400 * (times + 1) <= room_height:
            faults.append(f"the picture is {times} times 640x400 where {times + 1} times fits")
    elif room_width - picture_width >= 3 * ratio + 1 and room_height - picture_height >= 3 * ratio + 1:
        faults.append(f"the picture of {picture_width}x{picture_height} screen pixels is not the largest"
                      f" that fits {room_width}x{room_height}")
    return faults


def fitted_layout_faults(show):
    """What is wrong with the page's layout once it has fitted itself to its
    window (it does so a frame or two after a change), or stays wrong."""
    faults = {}

    def fitted():
        faults["found"] = layout_faults(show.evaluate(LAYOUT))
        return not faults["found"]

    with contextlib.suppress(CaseFailed):
        show.wait_for(fitted, "the page to fit its window")
    return faults["found"]


def phone_both_ways_up(show):
    """On a phone the whole picture fits upright and on its side, the page
    turning with it; only upright does the line under it suggest turning."""
    sizes = {}
    for name, (width, height) in (("portrait", PORTRAIT), ("landscape", LANDSCAPE), ("portrait-again", PORTRAIT)):
        show.set_window(width, height, phone=True)
        if name == "portrait":
            show.load(show.url)
        show.at_key_pause("show", "first_key_pause")
        # Turning the phone, the page fits itself to the new window.
        faults = fitted_layout_faults(show)
        show.screenshot(name)
        if faults:
            raise CaseFailed(f"{name}: " + "; ".join(faults))
        if (TURN_HINT in show.words()) != (height > width):
            raise CaseFailed(f"{name}: the line under the screen says {show.words()!r}")
        sizes[name] = show.box("#screen canvas")[2]
    if not sizes["portrait"] == sizes["portrait-again"] < sizes["landscape"]:
        raise CaseFailed(f"picture widths {sizes}: the picture on the side is not the bigger")


def pixels(width, height, phone=False):
    """In a window of that size, every screen pixel of the
    picture is the colour of the PC's pixel it falls in: each of the PC's
    pixels a block of one colour (of whole screen pixels, as many as fit),
    no blur, no seams; and the picture starts on a whole screen pixel."""
    def run(show):
        show.set_window(width, height, phone)
        show.load(show.url)
        faults = []
        # The title screen as drawn, the notes as scrolled up line by line, and
        # the credit on the screen cleared after the wipe.
        for pause in ("first_key_pause", "second_key_pause", "end"):
            picture = show.picture("show", pause)
            show.wait_for_picture(picture)
            faults += fitted_layout_faults(show)
            shot, off = show.screen_pixels()
            show.screenshot(pause.replace("_", "-"))
            if off > 0.05:
                faults.append(f"the picture starts {off:.2f} screen pixels off a whole one")
            faults += [f"at the {pause}: {fault}" for fault in pixel_faults(shot, picture, show.glyphs)]
            if pause == "first_key_pause":
                cursor_halves(show, picture)
            if pause != "end":
                show.press("space")
        print(f"the picture is {shot.width}x{shot.height} screen pixels")
        if faults:
            raise CaseFailed("; ".join(faults))

    return run


def tap_is_a_key(show):
    """On a touch screen a tap on the picture passes a key pause as one key
    (the second pause still waits), and leaves no text field focused (that
    would raise the on-screen keyboard)."""
    show.set_window(*PORTRAIT, phone=True)
    show.load(show.url)
    for pause, after in (("first_key_pause", "second_key_pause"), ("second_key_pause", None)):
        show.at_key_pause("show", pause)
        show.engine.tap(*show.middle("#screen canvas"))
        editable = show.evaluate(
            "(e => e.tagName + (e.isContentEditable || ['INPUT', 'TEXTAREA'].includes(e.tagName) ? ' editable' : ''))"
            "(document.activeElement)")
        if editable.endswith(" editable"):
            raise CaseFailed(f"after a tap the focus is in a text field ({editable})")
        if after:
            show.at_key_pause("show", after)
            if show.changes_within(KEY_PAUSE_WATCH_MS):
                raise CaseFailed("a tap passed two key pauses")
    show.wait_for_end("show")


def click_is_no_key(show):
    """With a mouse, a click on the picture gives the screen the keyboard and
    is no key press."""
    show.at_key_pause("show", "first_key_pause")
    show.evaluate("document.activeElement.blur()")
    show.engine.click(*show.middle("#screen canvas"))
    if show.changes_within(KEY_PAUSE_WATCH_MS):
        raise CaseFailed("a click on the picture passed the key pause")
    if show.focused() != "screen":
        raise CaseFailed(f"a click on the picture gives {show.focused()} the keyboard, not the screen")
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
    scripts find in its data-status; it offers to play again."""
    line = show.evaluate(STATUS_LINE)
    if "status" in line["words"] or str(status) in line["words"] or not line["words"] or line["title"]:
        raise CaseFailed(f"the line under the screen says {line['words']!r}, its title {line['title']!r}")
    if line["status"] != str(status):
        raise CaseFailed(f"the line's data-status is {line['status']!r}")
    if not line["again"]:
        raise CaseFailed("the end offers no second play")


def played_again(show):
    """The end offers the show again; it plays from the start in the same
    page, picture for picture as the first time."""
    for play in ("first", "second"):
        for pause, key in (("first_key_pause", "cursor key"), ("second_key_pause", "space")):
            show.at_key_pause("show", pause)
            show.press(key)
        show.wait_for_end("show")
        ended_in_words(show, 0)
        if play == "first":
            show.engine.click(*show.middle("#play-again"))
            show.wait_for(lambda: show.evaluate("window.releaseScreen.status === null"), "the show to start again")


def play_again_by_keyboard(show):
    """Once the show has ended the keyboard is the page's: Tab reaches "Play
    it again" and Shift-Tab goes back, nothing pulls the focus back, and
    Enter or Space presses the button."""
    show.at_key_pause("show", "first_key_pause")
    for key in ("Enter", "space"):
        show.press("Ctrl-C")
        show.wait_for_end("break-first-pause")
        for tab, expected in (("Tab", "play-again"), ("Shift-Tab", "screen"), ("Tab", "play-again")):
            show.press(tab)
            if show.focused() != expected:
                raise CaseFailed(f"{tab} after the end gives {show.focused()} the keyboard, not {expected}")
        try:
            show.engine.require("key on a button")
        except engines.Unsupported as reason:
            # The key must reach the button with its default action free to
            # press it; the button is pressed by a click instead.
            show.evaluate(WATCH_BUTTON_KEYS)
            show.press(key)
            if show.evaluate("window.buttonKeys") != [[KEYS[key][0], False]] * 2:
                raise CaseFailed(f"{key} reached the button as {show.evaluate('window.buttonKeys')}")
            print(f"{key} pressed the button by a click: {reason}")
            show.engine.click(*show.middle("#play-again"))
        else:
            show.press(key)
        show.at_key_pause("show", "first_key_pause")
        if show.focused() != "screen":
            raise CaseFailed(f"played again with {key}, the keyboard is {show.focused()}'s, not the screen's")


# From now on, window.buttonKeys holds each key down and up that reaches "Play
# it again", with whether its default action was prevented.
WATCH_BUTTON_KEYS = """
(() => {
  if (!window.buttonKeys) {
    const button = document.getElementById("play-again");
    for (const kind of ["keydown", "keyup"]) {
      button.addEventListener(kind, (event) => setTimeout(() => buttonKeys.push([event.key, event.defaultPrevented])));
    }
  }
  window.buttonKeys = [];
  return true;
})()
"""


def break_in_words(show):
    show.at_key_pause("show", "first_key_pause")
    show.press("Ctrl-C")
    show.wait_for_end("break-first-pause")
    ended_in_words(show, show.expected_status("break-first-pause"))


def no_program(show):
    """Where the program cannot be loaded the page says so."""
    show.wait_for(lambda: "did not load" in show.words(), "the page to say its program did not load")
    show.screenshot("no-program")


# Pictures of the cursor's cell taken until both halves of the blink are seen:
# the blink changes every 8/70 s, each picture takes a frame or more.
CURSOR_PICTURES = 200


def cursor_blinks(show):
    """The cursor is the PC's: the underline of its cell (two lines above the
    bottom one), in its foreground colour, there for one half of the blink
    and gone for the other."""
    picture = show.picture("show", "first_key_pause")
    show.wait_for_picture(picture)
    cursor_halves(show, picture)


def cursor_halves(show, picture):
    """Takes pictures of the cursor's cell until it has shown both halves of
    the blink, each exactly, screen pixel for screen pixel."""
    row, column = picture.cursor
    show.drawn()
    (left, top, width, height), _ = show.picture_box()
    # The cell's box in screen pixels: those that fall in its pixels.
    columns = [x for x in range(width) if x * WIDTH // width // 8 == column]
    rows = [y for y in range(height) if y * HEIGHT // height // 16 == row]
    cell = (left + columns[0], top + rows[0], len(columns), len(rows))
    halves = {name: [line[3 * columns[0]:3 * (columns[-1] + 1)]
                     for line in picture.shown_at(show.glyphs, lit, width, height)[rows[0]:rows[-1] + 1]]
              for name, lit in (("on", True), ("off", False))}
    seen = set()
    for _ in range(CURSOR_PICTURES):
        shown = show.engine.screenshot().crop(*cell).rows
        phase = next((name for name, half in halves.items() if shown == half), None)
        if phase is None:
            raise CaseFailed(f"the cursor's cell shows neither half of the blink: {shown}")
        if phase not in seen:
            seen.add(phase)
            show.screenshot(f"cursor-{phase}")
        if len(seen) == 2:
            return
    raise CaseFailed(f"in {CURSOR_PICTURES} pictures the cursor was only ever {seen.pop()}: it does not blink")


# The end in the listener's words, for each exit status the model's show
# ends with where a case hears it.
ENDINGS = {0: "The show is over."}


def read_by_a_screen_reader(show):
    """A screen reader is given the show's words in the order they appear, as
    the model's console gives them (the title's letters spaced one apart
    given as words, no row of block or line glyphs), then the end in words
    for the model's exit status; not the picture, not the exit status."""
    show.at_key_pause("show", "first_key_pause")
    show.press("space")
    show.at_key_pause("show", "second_key_pause")
    show.press("space")
    show.wait_for_end("show")
    expected = show.words_given("show") + [ENDINGS[show.expected_status("show")]]
    # Read as the engine's accessibility tree gives them: the log's paragraphs.
    lines = show.engine.accessible("paragraph")
    if lines != expected:
        raise CaseFailed(f"a screen reader is given {lines}, not {expected}")
    pictures = show.engine.accessible("img")
    if pictures:
        raise CaseFailed(f"a screen reader is given pictures {pictures}")
    print(f"a screen reader is given {len(expected)} lines in order")


def no_faults(show):
    """A whole show and a second play, served and from disk, leave no error
    on the console and no failed request, from the start of each load (the
    case's end checks the errors its engine sees after the load, and
    WebKitGTK's before it are read here)."""
    played_again(show)
    show.load(show.one_file_page)
    show.at_key_pause("show", "first_key_pause")
    try:
        show.engine.require("console before load")
    except engines.Unsupported:
        errors = [line for url in (show.site.url, show.one_file_page)
                  for line in engines.console_until_load(url) if "CONSOLE" in line and "ERROR" in line]
        if errors:
            raise CaseFailed(f"errors on the console while the page loads: {errors}")


# From now on, a weak reference to each program the page makes (the object
# the program is made from is its module), so that the test can count those
# still alive.
COUNT_PROGRAMS = """
(() => {
  window.programsMade = [];
  const program = window.ReleaseScreenProgram;
  window.ReleaseScreenProgram = (module) => {
    window.programsMade.push(new WeakRef(module));
    return program(module);
  };
  return true;
})()
"""
PLAYS = 200
# The page's heap may grow by this much from the 20th play to the last.
HEAP_GROWTH_BYTES = 1 << 20


def memory(show):
    """The page's memory: the elements in its document; where the engine
    tells them after a collection of garbage, its heap, its nodes (in the
    document or not), its event listeners and the programs still alive."""
    found = {"nodes": show.evaluate("document.getElementsByTagName('*').length")}
    try:
        found.update(show.engine.memory())
        found["alive"] = show.evaluate("window.programsMade.filter((made) => made.deref()).length")
    except engines.Unsupported as reason:
        found["not told"] = str(reason)
    return found


def plays_in_a_row(show):
    """Played again 200 times, each play reaches its title screen and its
    message scene, and nothing of the ended shows stays alive: no program,
    no listener, no node, and the heap stays as it was."""
    show.evaluate(COUNT_PROGRAMS)
    at_20th = None
    for play in range(1, PLAYS + 1):
        show.at_key_pause("show", "first_key_pause")
        show.press("space")
        show.wait_until_scene_started()
        show.press("Ctrl-C")
        if show.wait_for_status() != 255:
            raise CaseFailed(f"play {play} ended with status {show.evaluate('window.releaseScreen.status')}")
        if play == 20:
            at_20th = memory(show)
        if play < PLAYS:
            show.engine.click(*show.middle("#play-again"))
    last = memory(show)
    made = show.evaluate("window.programsMade.length")
    print(f"{made} programs made after the first; after the 20th play {at_20th}, after the {PLAYS}th {last}")
    if made != PLAYS - 1:
        raise CaseFailed(f"{made} programs made in {PLAYS - 1} plays again")
    if last.get("alive", 0) > 1 or last["nodes"] > at_20th["nodes"] \
            or last.get("listeners", 0) > at_20th.get("listeners", 0) \
            or last.get("heap", 0) > at_20th.get("heap", 0) + HEAP_GROWTH_BYTES:
        raise CaseFailed(f"the ended shows stay: after the 20th play {at_20th}, after the {PLAYS}th {last}")


# Each case: the page (the published folder's, the one-file page opened from
# disk, or the folder without its program), the browser's screen pixels to a
# page's pixel, and what is done. Each key pause
# meets a cursor key, a character key, a lone Esc and a Tab across the cases.
CASES = {
    "show-cursor-then-character": ("site", 1, whole_show("cursor key", "character key")),
    "show-esc-then-tab": ("site", 1, whole_show("Esc", "Tab")),
    "show-tab-then-esc": ("site", 1, whole_show("Tab", "Esc")),
    "show-one-file-from-disk": ("one-file", 1, whole_show("character key", "cursor key")),
    "typed-ahead": ("site", 1, typed_ahead),
    "break-first-pause": ("site", 1, break_at_pause("first", "Ctrl-C")),
    "break-second-pause": ("site", 1, break_at_pause("second", "Ctrl-C")),
    "ctrl-break-first-pause": ("site", 1, break_at_pause("first", "Ctrl-Break")),
    "ctrl-break-second-pause": ("site", 1, break_at_pause("second", "Ctrl-Break")),
    "break-in-scene": ("site", 1, break_in_scene("Ctrl-C")),
    "ctrl-break-in-scene": ("site", 1, break_in_scene("Ctrl-Break")),
    "key-flood-then-break": ("site", 1, key_flood_then_break),
    "focus-by-click-and-key": ("site", 1, focus),
    "removed-at-key-pause": ("site", 1, disposed("first key pause", "removed")),
    "disposed-in-message-scene": ("site", 1, disposed("message scene", "disposed")),
    "removed-in-wipe": ("site", 1, disposed("wipe", "removed")),
    "disposed-at-key-pause": ("site", 1, disposed("first key pause", "disposed")),
    "hidden-in-message-scene": ("site", 1, hidden_in_scene),
    "hidden-at-key-pause": ("site", 1, hidden_at_key_pause),
    "phone-both-ways-up": ("site", 3, phone_both_ways_up),
    "tap-is-a-key": ("site", 3, tap_is_a_key),
    "click-on-screen-is-no-key": ("site", 1, click_is_no_key),
    "play-again": ("site", 1, played_again),
    "play-again-one-file-from-disk": ("one-file", 1, played_again),
    "play-again-by-keyboard": ("site", 1, play_again_by_keyboard),
    "break-in-words": ("site", 1, break_in_words),
    "read-by-a-screen-reader": ("site", 1, read_by_a_screen_reader),
    "no-console-error-or-failed-request": ("site", 1, no_faults),
    "200-plays-in-a-row": ("site", 1, plays_in_a_row),
    "program-missing": ("site without its program", 1, no_program),
    "cursor-blinks-one-file-from-disk": ("one-file", 1, cursor_blinks),
    "pixels-at-1x": ("site", 1, pixels(1280, 800)),
    "pixels-at-2x-in-a-larger-window": ("site", 1, pixels(1400, 900)),
    "pixels-at-pixel-ratio-1.25": ("site", 1.25, pixels(1280, 800)),
    "pixels-at-pixel-ratio-1.5": ("site", 1.5, pixels(1280, 800)),
    "pixels-at-pixel-ratio-2": ("site", 2, pixels(1280, 800)),
    "pixels-at-pixel-ratio-3": ("site", 3, pixels(1280, 800)),
    "pixels-on-a-phone-upright": ("site", 3, pixels(*PORTRAIT, phone=True)),
    "pixels-on-a-phone-on-its-side": ("site", 3, pixels(*LANDSCAPE, phone=True)),
}
# Cases that hide the page (headless Chromium never does: it runs them in a
# window on a virtual X display of their own).
IN_A_WINDOW = {"hidden-in-message-scene", "hidden-at-key-pause"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true", help="print the cases, one a line")
    parser.add_argument("--engine", choices=sorted(engines.ENGINES))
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
    if not (arguments.engine and arguments.site and arguments.one_file_page and arguments.glyphs
            and arguments.pictures and arguments.artifacts and arguments.case):
        parser.error("--engine, --site, --one-file-page, --glyphs, --pictures, --artifacts and a case are needed")
    missing = engines.missing(arguments.engine)
    if missing:
        print(f"skipped: {missing}")
        return SKIPPED
    page, pixel_ratio, run = CASES[arguments.case]
    # Each case's screenshots in a folder of its own: cases run side by side,
    # and one case's name may begin another's.
    artifacts = arguments.artifacts / arguments.engine / arguments.case
    shutil.rmtree(artifacts, ignore_errors=True)
    with contextlib.ExitStack() as stack:
        folder = arguments.site
        if page == "site without its program":
            folder = pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="release-screen-site-")))
            shutil.copytree(arguments.site, folder, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("release_screen.wasm"))
        site = stack.enter_context(engines.Site(folder))
        try:
            engine = engines.start_in(stack, arguments.engine, hides=arguments.case in IN_A_WINDOW,
                                      pixel_ratio=pixel_ratio)
            show = Show(engine, arguments.pictures, arguments.glyphs.read_bytes(), artifacts)
            show.site, show.pixel_ratio = site, pixel_ratio
            show.one_file_page = arguments.one_file_page.resolve().as_uri()
            show.load(show.one_file_page if page == "one-file" else site.url)
            run(show)
            # No case leaves an error on the console or a failed request; a
            # page without its program fails the requests for it.
            expected = {("/release_screen.wasm", 404)} if page == "site without its program" else set()
            problems = [problem for problem in engine.problems()
                        if not (expected and "release_screen.wasm" in problem)]
            if problems or set(site.failed) != expected:
                raise CaseFailed(f"problems: {problems}; failed requests: {site.failed}")
        except engines.Unsupported as reason:
            print(f"skipped: {reason}")
            return SKIPPED
        except (CaseFailed, engines.EngineError) as failure:
            print(f"FAILED {arguments.engine} {arguments.case}: {failure}")
            with contextlib.suppress(NameError, engines.EngineError):
                show.screenshot("failure")
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
