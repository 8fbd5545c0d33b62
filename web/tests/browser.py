"""Headless Chromium driven over the DevTools protocol through a pipe, and the
release screen's page served to it from this machine's loopback address."""

import base64
import contextlib
import functools
import http.server
import json
import os
import queue
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time


class BrowserError(Exception):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


@contextlib.contextmanager
def serve(folder):
    """Serves folder on 127.0.0.1 at a free port; yields the address."""
    handler = functools.partial(QuietHandler, directory=str(folder))
    with socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler) as server:
        server.daemon_threads = True
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            yield f"http://127.0.0.1:{server.server_address[1]}/"
        finally:
            server.shutdown()


@contextlib.contextmanager
def x_display():
    """A virtual X display of its own (Xvfb, at a free number it picks);
    yields its name, as DISPLAY takes it."""
    reading, writing = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(writing), "-screen", "0", f"{WINDOW[0]}x{WINDOW[1]}x24", "-nolisten", "tcp"],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        pass_fds=(writing,),
    )
    os.close(writing)
    try:
        # Xvfb writes its number once it takes connections.
        with os.fdopen(reading) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise BrowserError("Xvfb did not start")
        yield f":{number}"
    finally:
        server.terminate()
        server.wait()


# The browser's window, in the page's pixels: larger than any window a test
# gives the page.
WINDOW = (1600, 1000)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


class Chromium:
    """One Chromium with a fresh profile, and one page in it: headless, or in
    a window on the X display given; its screen has pixel_ratio screen pixels
    to a page's pixel."""

    def __init__(self, executable, display=None, pixel_ratio=1):
        self._profile = tempfile.TemporaryDirectory(prefix="release-screen-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = [
            executable,
            *(["--ozone-platform=x11"] if display else ["--headless"]),
            "--remote-debugging-pipe",
            f"--user-data-dir={self._profile.name}",
            "--no-first-run",
            "--disable-quic",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-gpu",
            f"--window-size={WINDOW[0]},{WINDOW[1]}",
            f"--force-device-scale-factor={pixel_ratio}",
            # Timers of a page that is not in front are not slowed down.
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            # Chromium refuses to start as root with its sandbox.
            arguments.append("--no-sandbox")
        arguments.append("about:blank")

        # Chromium reads its commands from fd 3 and writes its answers to fd 4.
        def give_pipe_ends():
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self._process = subprocess.Popen(
            arguments,
            env=dict(os.environ, DISPLAY=display) if display else None,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(3, 4),
            preexec_fn=give_pipe_ends,
        )
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._replies = {}
        self._replies_ready = threading.Condition()
        self.events = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self._session = self.call("Target.attachToTarget", targetId=self.target, flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")
        # Keys reach the page as they would in a window in front.
        self.page("Emulation.setFocusEmulationEnabled", enabled=True)

    def close(self):
        with contextlib.suppress(OSError, BrowserError):
            self.call("Browser.close")
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        self._reader.join(timeout=10)
        os.close(self._from_browser)
        self._profile.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            for text in messages:
                message = json.loads(text)
                if "id" in message:
                    with self._replies_ready:
                        self._replies[message["id"]] = message
                        self._replies_ready.notify_all()
                else:
                    self.events.put(message)
        with self._replies_ready:
            self._replies[None] = None
            self._replies_ready.notify_all()

    def call(self, method, session=None, timeout=30, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._replies_ready:
            while self._next_id not in self._replies:
                if None in self._replies:
                    raise BrowserError(f"Chromium went away during {method}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"no answer to {method} in {timeout} s")
                self._replies_ready.wait(left)
            reply = self._replies.pop(self._next_id)
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error']}")
        return reply["result"]

    def page(self, method, **params):
        return self.call(method, session=self._session, **params)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        result = self.page("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.page("Page.navigate", url=url)

    def press(self, key):
        """Types one key, as a key down and a key up."""
        down = dict(key, type="keyDown" if "text" in key else "rawKeyDown")
        self.page("Input.dispatchKeyEvent", **down)
        up = {name: value for name, value in key.items() if name != "text"}
        self.page("Input.dispatchKeyEvent", **dict(up, type="keyUp"))

    def click(self, x, y):
        """A click of the left mouse button at x, y in the page's viewport."""
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def tap(self, x, y):
        """One finger's tap at x, y in the page's viewport."""
        self.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def cpu_seconds(self):
        """The processor time the browser's processes have used so far, all
        of them together (Linux: from /proc)."""
        parents, times = {}, {}
        tick = os.sysconf("SC_CLK_TCK")
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as file:
                    fields = file.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            # After the name: state, parent, ..., user time and system time
            # at the 12th and 13th places.
            parents[int(entry)] = int(fields[1])
            times[int(entry)] = (int(fields[11]) + int(fields[12])) / tick
        total = 0.0
        for pid, time_used in times.items():
            ancestor = pid
            while ancestor and ancestor != self._process.pid:
                ancestor = parents.get(ancestor, 0)
            if ancestor:
                total += time_used
        return total

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))
