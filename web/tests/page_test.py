#!/usr/bin/env python3
"""The release screen's web page in each browser engine: what its screen shows,
cell for cell (through window.releaseScreen.screen()) and pixel for pixel
(screenshots against the font's bitmaps) at several sizes, pixel ratios and
zoom levels, and in a window resized during the show, against the pictures the host's model draws from the same script; its key
pauses, keys typed ahead, a flood of keys and the break key; a phone's screen
both ways up and its taps; the cursor; what a screen reader is given; the end
in words, the keyboard at the end and plays again, 200 of them; the hidden
page; an embedding page's end of the show, and its keyboard kept from a page
in its frame. Each run is one case in one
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
import math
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
        mouse) if phone."""
        if phone:
            self.engine.require("phone")
            self.engine.require("touch")
        self.engine.set_viewport(width, height, self.pixel_ratio, touch=phone)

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
        engines.Picture), its size in screen pixels, and how far its corner is
        off a whole screen pixel. The picture is cut where the screenshot
        ends: Firefox's leaves out a last screen pixel that the window's size
        in the page's pixels only partly covers (412 of them at 60/23 are
        1074.8 screen pixels, and the window 1075 wide), which the picture of
        a phone upright reaches."""
        self.drawn()
        (left, top, width, height), off = self.picture_box()
        shot = self.engine.screenshot()
        return shot.crop(left, top, min(width, shot.width - left), min(height, shot.height - top)), (width, height), off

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


def disposed(moment, how, hidden=False):
    """The embedding page removes the show's element or disposes of the show
    at the first key pause, in the message scene or in the wipe, the page
    shown or hidden: the program's next line write fails, and it ends once,
    at once (hidden, before the page is shown again), with the failed write's
    status and report, never with status 0."""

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
        if hidden:
            show.engine.hide()
        show.evaluate("document.getElementById('screen').remove()" if how == "removed"
                      else "window.releaseScreen.dispose()")
        status = show.wait_for_status()
        ends, report, visibility = show.evaluate(
            "[window.endsSeen, document.getElementById('status').dataset.report, document.visibilityState]")
        if hidden:
            show.engine.show()
            if visibility != "hidden":
                raise CaseFailed(f"the show ended only once the page was {visibility} again")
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


# A page that embeds the show's page in a frame, with a text field of its own
# that has the keyboard as the show starts. window.releaseScreen is the
# show's in the frame, for the case to follow.
EMBEDDING_PAGE_NAME = "embedding.html"
EMBEDDING_PAGE = """<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>A page with the show in a frame</title><link rel="icon" href="data:,"></head>
<body style="margin: 0">
<p><label>Your name <input id="field"></label></p>
<iframe src="index.html" title="The show" style="display: block; width: 800px; height: 560px; border: 0"></iframe>
<script>
document.getElementById("field").focus();
Object.defineProperty(window, "releaseScreen",
                      { get: () => document.querySelector("iframe").contentWindow.releaseScreen });
</script>
</body>
</html>
"""
FIELD = "document.getElementById('field')"


def type_into_field(show, text):
    """Types the text with the field focused; whether it kept the keyboard
    and what it holds then."""
    for character in text:
        show.engine.press(character)
    return show.evaluate(f"[document.activeElement === {FIELD}, {FIELD}.value]")


def embedded(show):
    """In another page's frame the show leaves the keyboard where the reader
    has it: text typed into the embedding page's field stays there, and does
    not pass the show's key pause, before and after the show has had the
    keyboard; tabbing into the show or clicking on it gives it the keyboard."""
    show.at_key_pause("show", "first_key_pause")
    kept, value = type_into_field(show, "Ada")
    if not kept or value != "Ada":
        raise CaseFailed(f"typed into the embedding page's field as the show started, it holds {value!r}"
                         f" and {'keeps' if kept else 'lost'} the keyboard")
    if show.changes_within(KEY_PAUSE_WATCH_MS):
        raise CaseFailed("text typed into the embedding page's field passed the show's key pause")
    show.at_key_pause("show", "first_key_pause")
    show.press("Tab")
    show.press("space")
    show.at_key_pause("show", "second_key_pause")
    show.engine.click(*show.middle("#field"))
    kept, value = type_into_field(show, " L")
    if not kept or value != "Ada L" or show.changes_within(KEY_PAUSE_WATCH_MS):
        raise CaseFailed(f"clicked and typed into after the show had the keyboard, the field holds {value!r},"
                         f" {'keeps' if kept else 'lost'} the keyboard, or the show passed its pause")
    show.engine.click(*show.middle("iframe"))
    show.press("space")
    show.wait_for_end("show")


# A desktop's window taller than wide, in the page's pixels.
TALL_WINDOW = (500, 800)


def no_turn_hint_on_a_desktop(show):
    """A desktop's window taller than wide does not turn: the line under the
    screen suggests no turning there."""
    show.set_window(*TALL_WINDOW)
    show.load(show.url)
    show.at_key_pause("show", "first_key_pause")
    faults = fitted_layout_faults(show)
    if faults:
        raise CaseFailed("; ".join(faults))
    if TURN_HINT in show.words():
        raise CaseFailed(f"the line under the screen of a desktop's window says {show.words()!r}")


# Windows the page is resized to in turn, in the page's pixels: rooms of odd
# sizes, where the centred picture is moved by a fraction of a pixel onto
# whole ones, shrinking and growing with the picture's size kept or changed.
RESIZES = [(1001, 701), (1000, 700), (999, 703), (1280, 801), (1003, 650), (700, 480), (1400, 903), (1001, 701)]


def status_line_after_resizes(show):
    """After each resize the status line is right under the picture, never
    over it."""
    for width, height in RESIZES:
        show.set_window(width, height)
        show.at_key_pause("show", "first_key_pause")
        faults = fitted_layout_faults(show)
        if faults:
            show.screenshot(f"window-{width}x{height}")
            raise CaseFailed(f"in a {width}x{height} window: " + "; ".join(faults))


# A phone's window both ways up, in the page's pixels, three screen pixels each.
PORTRAIT, LANDSCAPE = (390, 844), (844, 390)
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
    the picture must be inside the window, on whole screen pixels inside the
    room the page gives it, centred there, at 1.6:1 and as large as fits (each
    of the PC's pixels a whole number of screen pixels where the room holds
    640x400 both of the page's pixels and of the screen's, else spanning the
    room one way); the status line right under it, inside the window."""
    width, height, scale = layout["viewport"]
    ratio = layout["ratio"]
    left, top, right, bottom = layout["picture"]
    room_left, room_top, room_right, room_bottom = (value * ratio for value in layout["room"])
    # The screen pixels wholly inside the room (an edge a hair past one taken
    # as on it).
    room_width = math.floor(room_right + 0.01) - math.ceil(room_left - 0.01)
    room_height = math.floor(room_bottom + 0.01) - math.ceil(room_top - 0.01)
    picture_width, picture_height = round((right - left) * ratio), round((bottom - top) * ratio)
    faults = []
    if scale != 1:
        faults.append(f"the page is zoomed to {scale}")
    # Edges in the page's pixels a hair past the window's are on them: the
    # floats of the layout's screen pixels over the ratio.
    if left < -0.01 or top < -0.01 or right > width + 0.01 or bottom > height + 0.01:
        faults.append(f"the picture spans {layout['picture']}, outside the {width}x{height} window")
    # The document's width is told in whole page pixels, the window's may be
    # a fraction (Firefox's 1925 screen pixels at 60/45 are 1443.75).
    if layout["scrollWidth"] > math.ceil(width - 0.01) or layout["scrollLeft"] != 0:
        faults.append(f"the document is {layout['scrollWidth']} wide in a {width} wide window")
    if not bottom - 0.01 <= layout["status"][1] <= bottom + 2 or layout["status"][3] > height + 0.01:
        faults.append(f"the status line at {layout['status']} is not right under the picture {layout['picture']}"
                      f" in the {width}x{height} window")
    if left * ratio < room_left - 0.01 or top * ratio < room_top - 0.01 or right * ratio > room_right + 0.01 \
            or bottom * ratio > room_bottom + 0.01:
        faults.append(f"the picture spans {layout['picture']}, outside its room {layout['room']}")
    if abs(5 * picture_width - 8 * picture_height) >= 8:
        faults.append(f"the picture of {picture_width}x{picture_height} screen pixels is not 1.6:1")
    holds_640_by_400 = room_width >= 640 * max(1, ratio) and room_height >= 400 * max(1, ratio)
    times = picture_width // 640
    if holds_640_by_400:
        if picture_width != 640 * times or picture_height != 400 * times:
            faults.append(f"the picture is {picture_width}x{picture_height} screen pixels, not a whole multiple")
        elif 640 * (times + 1) <= room_width and 400 * (times + 1) <= room_height:
            faults.append(f"the picture is {times} times 640x400 where {times + 1} times fits")
    elif picture_width < room_width and picture_height < room_height:
        faults.append(f"the picture of {picture_width}x{picture_height} screen pixels is not the largest"
                      f" that fits {room_width}x{room_height}")
    if abs((left * ratio - room_left) - (room_right - right * ratio)) >= 2 \
            or abs((top * ratio - room_top) - (room_bottom - bottom * ratio)) >= 2:
        faults.append(f"the picture spans {layout['picture']}, off the middle of its room {layout['room']}")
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


def picture_faults(show, pause, name):
    """Waits for the show's picture at a pause (or its end); what is wrong
    with its layout (layout_faults) and its pixels: every screen pixel of it
    the colour of the PC's pixel it falls in, each of the PC's pixels a
    block of one colour (of whole screen pixels, as many as fit), no blur,
    no seams; and the picture starting on a whole screen pixel. Keeps its
    screenshot as name."""
    picture = show.picture("show", pause)
    show.wait_for_picture(picture)
    faults = fitted_layout_faults(show)
    shot, (width, height), off = show.screen_pixels()
    show.screenshot(name)
    if off > 0.05:
        faults.append(f"the picture starts {off:.2f} screen pixels off a whole one")
    if width - shot.width > 1 or height - shot.height > 1:
        faults.append(f"the screenshot shows {shot.width}x{shot.height} of the picture's {width}x{height} pixels")
    faults += pixel_faults(shot, picture, show.glyphs, width, height)
    shown = "" if (shot.width, shot.height) == (width, height) else f", {shot.width}x{shot.height} in the screenshot"
    print(f"{name}: the picture is {width}x{height} screen pixels{shown}")
    return [f"{name}: {fault}" for fault in faults]


def pixels(width, height, phone=False):
    """In a window of that size, the picture's layout and pixels are right
    (picture_faults) at both key pauses and at the end, and so is the
    cursor's cell in both halves of its blink."""
    def run(show):
        # The page loaded first is left once its program has loaded: Firefox
        # reports the fetch of a .wasm cut short as a failed request.
        show.at_key_pause("show", "first_key_pause")
        show.set_window(width, height, phone)
        show.load(show.url)
        faults = []
        # The title screen as drawn, the notes as scrolled up line by line, and
        # the credit on the screen cleared after the wipe.
        for pause in ("first_key_pause", "second_key_pause", "end"):
            faults += picture_faults(show, pause, pause.replace("_", "-"))
            if pause == "first_key_pause":
                cursor_halves(show, show.picture("show", pause))
            if pause != "end":
                show.press("space")
        if faults:
            raise CaseFailed("; ".join(faults))

    return run


# The window the show is resized to: shrunk at the first key pause, then grown
# in the message scene, in the page's pixels (at 100 % and at 90 %, the
# picture at one and two times 640x400 and scaled down between).
RESIZES = ((1280, 800), (600, 400), (1442, 970))


def resized_in_show(show):
    """The picture fits its window anew when the window shrinks at a key
    pause and grows in the message scene: drawn again at its new size, right
    pixel for pixel, and the lines after drawn at it, to the end."""
    start, shrunk, grown = RESIZES
    show.set_window(*start)
    faults = picture_faults(show, "first_key_pause", "first-key-pause")
    show.set_window(*shrunk)
    faults += picture_faults(show, "first_key_pause", "first-key-pause-shrunk")
    show.press("space")
    show.wait_until_scene_started()
    show.set_window(*grown)
    faults += picture_faults(show, "second_key_pause", "second-key-pause-grown")
    show.press("space")
    faults += picture_faults(show, "end", "end-grown")
    if faults:
        raise CaseFailed("; ".join(faults))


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


def tab_to_play_again(show):
    """Ends the show; once it has ended the keyboard is the page's: Tab
    reaches "Play it again" and Shift-Tab goes back, nothing pulls the focus
    back."""
    show.press("Ctrl-C")
    show.wait_for_end("break-first-pause")
    for tab, expected in (("Tab", "play-again"), ("Shift-Tab", "screen"), ("Tab", "play-again")):
        show.press(tab)
        if show.focused() != expected:
            raise CaseFailed(f"{tab} after the end gives {show.focused()} the keyboard, not {expected}")


def played_again_with(show, key):
    show.at_key_pause("show", "first_key_pause")
    if show.focused() != "screen":
        raise CaseFailed(f"played again with {key}, the keyboard is {show.focused()}'s, not the screen's")


def play_again_by_keyboard(show):
    """Once the show has ended, Tab reaches "Play it again" and Enter or
    Space presses it; the new show has the keyboard."""
    show.engine.require("key on a button")
    show.at_key_pause("show", "first_key_pause")
    for key in ("Enter", "space"):
        tab_to_play_again(show)
        show.press(key)
        played_again_with(show, key)


def keys_reach_play_again(show):
    """Once the show has ended, Tab reaches "Play it again" and Enter and
    Space reach it, down and up, with their default action (pressing it)
    left to the browser: in every engine, also where no key presses a
    button (headless Firefox; there the button is then clicked)."""
    show.at_key_pause("show", "first_key_pause")
    for key in ("Enter", "space"):
        tab_to_play_again(show)
        show.evaluate(WATCH_BUTTON_KEYS)
        show.press(key)
        # The key's up reaches the button too unless its down pressed it: the
        # new show has the keyboard then.
        seen = show.wait_for(lambda: show.evaluate(
            "(keys => (keys.length === 2 || window.releaseScreen.status === null) && keys)(window.buttonKeys)"),
            f"{key} to reach the button")
        expected = [["keydown", KEYS[key][0], False], ["keyup", KEYS[key][0], False]]
        if seen != expected[:len(seen)] or not seen:
            raise CaseFailed(f"{key} reached the button as {seen}")
        if show.evaluate("window.releaseScreen.status") is not None:
            show.engine.click(*show.middle("#play-again"))
        played_again_with(show, key)


# From now on, window.buttonKeys holds each key down and up that reaches "Play
# it again", with whether its default action was prevented: seen on the
# window as the key bubbles up, after the page's own listeners.
WATCH_BUTTON_KEYS = """
(() => {
  if (!window.buttonKeys) {
    const button = document.getElementById("play-again");
    for (const kind of ["keydown", "keyup"]) {
      window.addEventListener(kind, (event) => event.target === button
                              && buttonKeys.push([kind, event.key, event.defaultPrevented]));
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


# From now on, window.listenersHeld counts the event listeners the page has
# added and not removed, on any target: the page's own count, the same in
# every engine.
COUNT_LISTENERS = """
(() => {
  const held = new WeakMap();
  window.listenersHeld = 0;
  const key = (type, options) => type + (options === true || options?.capture ? " capture" : "");
  const { addEventListener, removeEventListener } = EventTarget.prototype;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    if (!held.has(this)) held.set(this, new Map());
    const listeners = held.get(this);
    const named = key(type, options);
    if (!listeners.has(named)) listeners.set(named, new Set());
    if (listener && !listeners.get(named).has(listener)) {
      listeners.get(named).add(listener);
      ++window.listenersHeld;
    }
    return addEventListener.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    if (held.get(this)?.get(key(type, options))?.delete(listener)) --window.listenersHeld;
    return removeEventListener.call(this, type, listener, options);
  };
  return true;
})()
"""


def memory(show):
    """The page's memory as the page itself tells it, in every engine: the
    elements in its document and the event listeners it holds."""
    return {"elements": show.evaluate("document.getElementsByTagName('*').length"),
            "listeners held": show.evaluate("window.listenersHeld")}


def memory_after_collection(show):
    """memory(), and what the engine tells after a collection of garbage: its
    heap, its nodes (in the document or not), its event listeners, and the
    programs still alive."""
    found = memory(show)
    found.update(show.engine.memory())
    found["alive"] = show.evaluate("window.programsMade.filter((made) => made.deref()).length")
    return found


def play_200_times(show, measure):
    """Plays the show again 200 times, each reaching its title screen and its
    message scene; what measure(show) finds after the 20th play and after
    the last."""
    show.evaluate(COUNT_PROGRAMS)
    show.evaluate(COUNT_LISTENERS)
    at_20th = None
    for play in range(1, PLAYS + 1):
        show.at_key_pause("show", "first_key_pause")
        show.press("space")
        show.wait_until_scene_started()
        show.press("Ctrl-C")
        if show.wait_for_status() != 255:
            raise CaseFailed(f"play {play} ended with status {show.evaluate('window.releaseScreen.status')}")
        if play == 20:
            at_20th = measure(show)
        if play < PLAYS:
            show.engine.click(*show.middle("#play-again"))
    last = measure(show)
    made = show.evaluate("window.programsMade.length")
    print(f"{made} programs made after the first; after the 20th play {at_20th}, after the {PLAYS}th {last}")
    if made != PLAYS - 1:
        raise CaseFailed(f"{made} programs made in {PLAYS - 1} plays again")
    return at_20th, last


def plays_in_a_row(show):
    """Played again 200 times, each play reaches its title screen and its
    message scene, and the ended shows leave no element in the document and
    no event listener held, in every engine."""
    at_20th, last = play_200_times(show, memory)
    if last["elements"] > at_20th["elements"] or last["listeners held"] > at_20th["listeners held"]:
        raise CaseFailed(f"the ended shows stay: after the 20th play {at_20th}, after the {PLAYS}th {last}")


def plays_leave_no_program_alive(show):
    """After 200 plays and a collection of garbage, no program of an ended
    show is alive, and the page has no more nodes or event listeners than
    after the 20th and its heap within 1 MiB of it: where the engine
    collects the page's garbage and tells its heap (Chromium)."""
    show.engine.require("memory")
    at_20th, last = play_200_times(show, memory_after_collection)
    if last["alive"] > 1 or last["nodes"] > at_20th["nodes"] or last["listeners"] > at_20th["listeners"] \
            or last["heap"] > at_20th["heap"] + HEAP_GROWTH_BYTES:
        raise CaseFailed(f"the ended shows stay: after the 20th play {at_20th}, after the {PLAYS}th {last}")


# Each case: the page (the published folder's, the one-file page opened from
# disk, the folder without its program, or the folder's page in the frame of
# an embedding page), the screen's scale (its pixels to a page's pixel) or a
# zoom level in per cent and the screen's scale, and what is done. Each key
# pause meets a cursor key, a character key, a lone Esc and a Tab across the
# cases.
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
    "embedded-keeps-the-keyboard": ("embedding page", 1, embedded),
    "removed-at-key-pause": ("site", 1, disposed("first key pause", "removed")),
    "disposed-in-message-scene": ("site", 1, disposed("message scene", "disposed")),
    "removed-in-wipe": ("site", 1, disposed("wipe", "removed")),
    "disposed-at-key-pause": ("site", 1, disposed("first key pause", "disposed")),
    "disposed-while-hidden-at-key-pause": ("site", 1, disposed("first key pause", "disposed", hidden=True)),
    "disposed-while-hidden-in-message-scene": ("site", 1, disposed("message scene", "disposed", hidden=True)),
    "hidden-in-message-scene": ("site", 1, hidden_in_scene),
    "hidden-at-key-pause": ("site", 1, hidden_at_key_pause),
    "phone-both-ways-up": ("site", 3, phone_both_ways_up),
    "no-turn-hint-on-a-desktop": ("site", 1, no_turn_hint_on_a_desktop),
    "status-line-under-the-picture-after-resizes": ("site", 1, status_line_after_resizes),
    "tap-is-a-key": ("site", 3, tap_is_a_key),
    "click-on-screen-is-no-key": ("site", 1, click_is_no_key),
    "play-again": ("site", 1, played_again),
    "play-again-one-file-from-disk": ("one-file", 1, played_again),
    "play-again-by-keyboard": ("site", 1, play_again_by_keyboard),
    "keys-reach-play-again": ("site", 1, keys_reach_play_again),
    "break-in-words": ("site", 1, break_in_words),
    "read-by-a-screen-reader": ("site", 1, read_by_a_screen_reader),
    "no-console-error-or-failed-request": ("site", 1, no_faults),
    "200-plays-in-a-row": ("site", 1, plays_in_a_row),
    "200-plays-leave-no-program-alive": ("site", 1, plays_leave_no_program_alive),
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
    "resized-in-the-show": ("site", 1, resized_in_show),
    "resized-in-the-show-at-90%-zoom": ("site", (90, 1), resized_in_show),
}
# The zoom levels listeners use on screens of several scales, each in a
# window of the page's pixels such a screen gives: (zoom in per cent, the
# screen's scale, the window). Each engine plays those of its own zoom levels
# (Chromium's pixel ratio is their product, Firefox's 60 over a whole number:
# 60/67 at 90 %).
ZOOMED = (
    # Zoomed out, in more of the page's pixels than 640x400 but fewer of the
    # screen's.
    (50, 1, (1000, 700)),
    (90, 1, (700, 480)),
    (25, 1, (2560, 1600)),
    (30, 1, (3000, 2000)),
    # At ratios that are no whole number of screen pixels over any small
    # number of the page's: 1.9249999523 (Chromium), 60/31 (Firefox), 12/5,
    # 25/16, 7/4 (Chromium), 4/3 and 12/7 (Firefox), 15/2 and 8.
    (110, 1.75, (1000, 700)),
    (80, 3, (1280, 800)),
    (125, 1.25, (1229, 691)),
    (175, 1, (1097, 617)),
    (133, 1, (1444, 812)),
    (170, 1, (1129, 635)),
    (300, 2.5, (341, 213)),
    (400, 2, (480, 270)),
)
# Phones' screens: their scale, and the window upright or on its side.
PHONES = ((2.625, (412, 915)), (2.625, (915, 412)), (3.5, (412, 915)), (2, (375, 667)))
CASES.update({f"pixels-zoomed-to-{zoom}%-on-a-{scale:.0%}-screen": ("site", (zoom, scale), pixels(*window))
              for zoom, scale, window in ZOOMED})
CASES.update({f"pixels-on-a-phone-at-{scale}-{'upright' if height > width else 'on-its-side'}":
              ("site", scale, pixels(width, height, phone=True)) for scale, (width, height) in PHONES})
# Cases that hide the page or type the Break key (headless Chromium does
# neither: it runs them in a window on a virtual X display of their own).
IN_A_WINDOW = {"hidden-in-message-scene", "hidden-at-key-pause", "disposed-while-hidden-at-key-pause",
               "disposed-while-hidden-in-message-scene", "ctrl-break-first-pause", "ctrl-break-second-pause",
               "ctrl-break-in-scene"}
# Cases on a phone's touch screen.
ON_A_PHONE = {"phone-both-ways-up", "tap-is-a-key", "pixels-on-a-phone-upright", "pixels-on-a-phone-on-its-side",
              *(name for name in CASES if name.startswith("pixels-on-a-phone-at-"))}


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
    page, screen, run = CASES[arguments.case]
    zoom, scale = screen if isinstance(screen, tuple) else (100, screen)
    # Each case's screenshots in a folder of its own: cases run side by side,
    # and one case's name may begin another's.
    artifacts = arguments.artifacts / arguments.engine / arguments.case
    shutil.rmtree(artifacts, ignore_errors=True)
    with contextlib.ExitStack() as stack:
        folder = arguments.site
        if page in ("site without its program", "embedding page"):
            folder = pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="release-screen-site-")))
            shutil.copytree(arguments.site, folder, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("release_screen.wasm") if page != "embedding page" else None)
            if page == "embedding page":
                (folder / EMBEDDING_PAGE_NAME).write_text(EMBEDDING_PAGE)
        site = stack.enter_context(engines.Site(folder))
        try:
            # The zoomed page on the screen as the screen's own ratio: both
            # are one factor to the browser's layout.
            pixel_ratio = engines.ENGINES[arguments.engine].pixel_ratio(zoom, scale)
            engine = engines.start_in(stack, arguments.engine, windowed=arguments.case in IN_A_WINDOW,
                                      touch=arguments.case in ON_A_PHONE, pixel_ratio=pixel_ratio)
            show = Show(engine, arguments.pictures, arguments.glyphs.read_bytes(), artifacts)
            show.site, show.pixel_ratio = site, pixel_ratio
            show.one_file_page = arguments.one_file_page.resolve().as_uri()
            show.load(show.one_file_page if page == "one-file"
                      else site.url + EMBEDDING_PAGE_NAME if page == "embedding page" else site.url)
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
