"""What every engine's driver shares: the interface, the keys, the pages'
server, screenshots decoded to pixels, virtual X displays and the processor
time of a process tree."""

import contextlib
import ctypes
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import socketserver
import struct
import subprocess
import threading
import time
import zlib

# What a page is given the longest to load or answer: a bound for a failure,
# never a wait for success.
PATIENCE = 60


class EngineError(Exception):
    pass


class Unsupported(EngineError):
    """What this engine cannot do; a test that needs it is skipped here."""


# The keys by the DOM's name for them (KeyboardEvent.key): a character stands
# for itself; these are the named ones, each with WebDriver's code point for
# it, the DOM's code and the Windows key code the DevTools protocol takes.
NAMED_KEYS = {
    "Enter": ("\ue006", "Enter", 13),
    "Tab": ("\ue004", "Tab", 9),
    "Escape": ("\ue00c", "Escape", 27),
    "Backspace": ("\ue003", "Backspace", 8),
    "Pause": ("\ue00b", "Pause", 19),
    "PageUp": ("\ue00e", "PageUp", 33),
    "PageDown": ("\ue00f", "PageDown", 34),
    "End": ("\ue010", "End", 35),
    "Home": ("\ue011", "Home", 36),
    "ArrowLeft": ("\ue012", "ArrowLeft", 37),
    "ArrowUp": ("\ue013", "ArrowUp", 38),
    "ArrowRight": ("\ue014", "ArrowRight", 39),
    "ArrowDown": ("\ue015", "ArrowDown", 40),
    "Insert": ("\ue016", "Insert", 45),
    "Delete": ("\ue017", "Delete", 46),
    **{f"F{n}": (chr(0xE031 + n - 1), f"F{n}", 111 + n) for n in range(1, 13)},
}
# The modifiers, likewise, and the DevTools protocol's bit for each.
MODIFIERS = {
    "Alt": ("\ue00a", "AltLeft", 18, 1),
    "Control": ("\ue009", "ControlLeft", 17, 2),
    "Shift": ("\ue008", "ShiftLeft", 16, 8),
}


def webdriver_key(key):
    """A key's value in WebDriver's key actions (classic and BiDi alike)."""
    if key in NAMED_KEYS:
        return NAMED_KEYS[key][0]
    if len(key) != 1:
        raise EngineError(f"no key named {key!r}")
    return key


def webdriver_key_actions(key, modifiers):
    """The key actions of one press: the modifiers held around the key."""
    for modifier in modifiers:
        if modifier not in MODIFIERS:
            raise EngineError(f"no modifier named {modifier!r}")
    held = [MODIFIERS[modifier][0] for modifier in modifiers]
    value = webdriver_key(key)
    return ([{"type": "keyDown", "value": code} for code in held]
            + [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
            + [{"type": "keyUp", "value": code} for code in reversed(held)])


# Resolves once the page is in the visibility state given.
VISIBILITY = """
new Promise((done) => {
  const look = () => document.visibilityState === %s && done(true);
  document.addEventListener("visibilitychange", look);
  look();
})
"""


def evaluated_as_json(expression):
    """The expression wrapped so that the page hands back its value (a
    promise settled) as JSON text, typed arrays as arrays of numbers: each
    engine's own form of values never reaches the tests."""
    return ("(async () => JSON.stringify([await (\n" + expression + "\n)],"
            " (key, value) => ArrayBuffer.isView(value) ? Array.from(value) : value))()")


def value_of_json(text):
    return json.loads(text)[0]


class Closing:
    """A thing to use in a with statement, which closes it."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def ends_with_this_process():
    """Run in a child before its program starts (preexec_fn): the child is
    sent SIGTERM when this process ends, so that a test stopped at its time
    limit leaves no browser running."""
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_or_kill(process):
    """Waits for a process told to end, and kills one that does not."""
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Replies:
    """The answers to a protocol's numbered commands as the thread reading
    the connection hands them in, and the waits for them; events noted under
    the same lock can be waited for too."""

    def __init__(self, browser):
        self.browser = browser
        self.changed = threading.Condition()
        self._next = 0
        self._replies = {}
        self._gone = False

    def number(self):
        with self.changed:
            self._next += 1
            return self._next

    def hand_in(self, number, reply):
        with self.changed:
            self._replies[number] = reply
            self.changed.notify_all()

    def end(self):
        """The connection has closed: every wait ends."""
        with self.changed:
            self._gone = True
            self.changed.notify_all()

    def wait_for(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        with self.changed:
            while not condition():
                if self._gone:
                    raise EngineError(f"{self.browser} went away during {what}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise EngineError(f"waited {PATIENCE} s for {what}")
                self.changed.wait(left)

    def take(self, number, what):
        self.wait_for(lambda: number in self._replies, what)
        with self.changed:
            return self._replies.pop(number)


class Engine(Closing):
    """One browser with one page in it. The engines' classes below say, in
    unsupported, what each cannot do: name -> why. Coordinates are CSS pixels
    in the viewport; screenshots are in device pixels."""

    name = None
    unsupported = {}
    # Whether the engine's own screenshot takes a box, or the whole viewport
    # is taken and cut here.
    _crops_itself = True

    def require(self, feature):
        if feature in self.unsupported:
            raise Unsupported(f"{self.name}: {self.unsupported[feature]}")

    def memory(self):
        """The page's memory after a collection of its garbage."""
        self.require("memory")

    def wait_until_visible(self, visible):
        self.evaluate(VISIBILITY % json.dumps("visible" if visible else "hidden"))

    def problems(self):
        """The console errors, uncaught exceptions and failed requests the
        engine reported so far, in words."""
        return list(self._problems)

    def cpu_seconds(self):
        """The processor time the browser's processes have used so far, all
        of them together."""
        return tree_cpu_seconds(self._process_roots())

    def screenshot(self, box=None):
        """What the viewport shows, in device pixels; box (left, top, width,
        height in CSS pixels) takes that part only."""
        picture = decode_png(self._screenshot_png(box))
        if box is not None and not self._crops_itself:
            ratio = self.evaluate("devicePixelRatio")
            left, top, width, height = (round(value * ratio) for value in box)
            picture = picture.crop(left, top, width, height)
        return picture


class Picture:
    """A screenshot's pixels: rows of bytes, three (red, green, blue) to a
    pixel; and the PNG it was decoded from."""

    def __init__(self, width, height, rows, png):
        self.width, self.height, self.rows, self.png = width, height, rows, png

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def crop(self, left, top, width, height):
        rows = [row[3 * left:3 * (left + width)] for row in self.rows[top:top + height]]
        return Picture(width, height, rows, self.png)

    def save(self, path):
        """Writes the screenshot as the engine took it."""
        with open(path, "wb") as file:
            file.write(self.png)


def decode_png(png):
    """The Picture of an 8-bit RGB or RGBA PNG, as the engines' screenshots
    are, or of one with a palette of 1 to 8 bits, as the build's pictures are."""
    width, height, depth, kind, _, _, interlaced = struct.unpack(">IIBBBBB", png[16:29])
    if interlaced or not ((depth == 8 and kind in (2, 6)) or (kind == 3 and depth in (1, 2, 4, 8))):
        raise EngineError(f"a PNG in an unexpected form ({depth} bits, colour type {kind})")
    compressed, palette, at = [], None, 8
    while at < len(png):
        length, name = struct.unpack(">I4s", png[at:at + 8])
        if name == b"IDAT":
            compressed.append(png[at + 8:at + 8 + length])
        elif name == b"PLTE":
            palette = png[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(b"".join(compressed))
    size = {2: 3, 6: 4, 3: 1}[kind]
    stride = (width * size * depth + 7) // 8 if kind == 3 else width * size
    previous = bytes(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        row = unfilter(raw[start], raw[start + 1:start + 1 + stride], previous, size)
        rows.append(row if kind == 2 else drop_alpha(row) if kind == 6 else colours_of(row, width, depth, palette))
        previous = row
    return Picture(width, height, rows, png)


def colours_of(row, width, depth, palette):
    """A row of palette indices, depth bits each, as red, green and blue."""
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    return b"".join(palette[3 * index:3 * index + 3] for index in
                    ((row[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & mask for x in range(width)))


def drop_alpha(row):
    pixels = bytearray(len(row) // 4 * 3)
    pixels[0::3], pixels[1::3], pixels[2::3] = row[0::4], row[1::4], row[2::4]
    return bytes(pixels)


# Bytewise addition of two byte strings as two large numbers: each byte's
# low seven bits added, then its top bit set by exclusive or, so that no
# carry crosses into the next byte.
def add_bytes(first, second):
    length = len(first)
    low, high = _repeated(0x7F, length), _repeated(0x80, length)
    a, b = int.from_bytes(first, "big"), int.from_bytes(second, "big")
    return (((a & low) + (b & low)) ^ ((a ^ b) & high)).to_bytes(length, "big")


@functools.lru_cache(maxsize=32)
def _repeated(byte, length):
    return int.from_bytes(bytes([byte]) * length, "big")


def unfilter(kind, row, previous, size):
    """One PNG row with its filter undone (the previous row already is)."""
    if kind == 0:
        return row
    if kind == 2:
        return add_bytes(row, previous)
    if kind == 1:
        # Each byte adds the one a pixel before it: a running sum per
        # channel, made in doubling steps.
        total, shift = row, size
        while shift < len(row):
            total = add_bytes(total, bytes(shift) + total[:-shift])
            shift *= 2
        return total
    out = bytearray(row)
    for x in range(len(out)):
        left = out[x - size] if x >= size else 0
        up = previous[x]
        if kind == 3:
            out[x] = (out[x] + (left + up) // 2) & 0xFF
        elif kind == 4:
            up_left = previous[x - size] if x >= size else 0
            estimate = left + up - up_left
            to_left, to_up, to_up_left = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
            if to_left <= to_up and to_left <= to_up_left:
                nearest = left
            elif to_up <= to_up_left:
                nearest = up
            else:
                nearest = up_left
            out[x] = (out[x] + nearest) & 0xFF
        else:
            raise EngineError(f"a PNG row with filter {kind}")
    return bytes(out)


class Site(Closing):
    """A folder served on 127.0.0.1 at a free port, and every request that
    failed (status 400 or more), as (path, status)."""

    def __init__(self, folder):
        self.failed = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *arguments, **options):
                super().__init__(*arguments, directory=str(folder), **options)

            def log_request(self, code="-", size="-"):
                if isinstance(code, int) and code >= 400:
                    site.failed.append((self.path, int(code)))

            def log_message(self, format, *arguments):
                pass

        self._server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class XServer(Closing):
    """A virtual X display of its own (Xvfb, at a free number it picks):
    display is its name, as DISPLAY takes it. process_group: as Popen takes
    it (0: a group of its own, led by the server)."""

    def __init__(self, size="1280x800", process_group=None):
        reading, writing = os.pipe()
        self._server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writing), "-screen", "0", f"{size}x24", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(writing,),
            process_group=process_group,
            preexec_fn=ends_with_this_process,
        )
        os.close(writing)
        self.pid = self._server.pid
        # Xvfb writes its number once it takes connections.
        with os.fdopen(reading) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.close()
            raise EngineError("Xvfb did not start")
        self.display = f":{number}"

    def close(self):
        # Now and then Xvfb lets a SIGTERM pass without ending.
        self._server.terminate()
        wait_or_kill(self._server)


@contextlib.contextmanager
def x_display(size="1280x800"):
    """Yields the name of a virtual X display of its own."""
    with XServer(size) as server:
        yield server.display


def first_on_path(*names):
    """The first of the programs found on PATH, or None."""
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def free_port():
    """A port on 127.0.0.1 that nothing listens on now, for a program that
    must be told its port."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def tree_cpu_seconds(roots):
    """The user and system time of the processes roots and all their
    descendants (Linux: from /proc), those still running."""
    children, times = {}, {}
    tick = os.sysconf("SC_CLK_TCK")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, parent, ..., user time and system time at
        # the 12th and 13th places.
        children.setdefault(int(fields[1]), []).append(int(entry))
        times[int(entry)] = (int(fields[11]) + int(fields[12])) / tick
    total, pending = 0.0, list(roots)
    while pending:
        pid = pending.pop()
        total += times.get(pid, 0.0)
        pending.extend(children.get(pid, ()))
    return total
