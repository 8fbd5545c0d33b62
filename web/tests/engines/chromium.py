"""Chromium, headless or in a window on an X display, driven over the
DevTools protocol through a pipe."""

import base64
import contextlib
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading

from .common import (MODIFIERS, NAMED_KEYS, Engine, EngineError, Replies, Unsupported, ends_with_this_process,
                     evaluated_as_json, first_on_path, value_of_json, wait_or_kill)

# Chromium's own names of roles that ARIA names otherwise.
CHROMIUM_ROLES = {"image": "img"}
# Chromium's zoom levels, by the per cent it shows for each.
ZOOMS = {25: 0.25, 33: 1 / 3, 50: 0.5, 67: 2 / 3, 75: 0.75, 80: 0.8, 90: 0.9, 100: 1, 110: 1.1, 125: 1.25, 150: 1.5,
         175: 1.75, 200: 2, 250: 2.5, 300: 3, 400: 4, 500: 5}
# Console calls that report an error.
ERROR_CALLS = {"error", "assert"}
# This machine reaches no outside host: a fresh profile would try, and its
# GPU process would draw nothing here.
QUIET_FLAGS = [
    "--no-first-run",
    "--disable-quic",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-gpu",
]


def root_flags():
    """Chromium refuses to start as root with its sandbox."""
    return ["--no-sandbox"] if os.geteuid() == 0 else []


def find_executable():
    return first_on_path("chromium", "chromium-browser")


class DevTools:
    """A Chromium of its own with a fresh profile, headless or in a window on
    the X display given, and its DevTools protocol through a pipe, attached to
    one page (target, session) with its Page and Runtime domains on. Each
    event goes to on_event, under the lock that waits are made with; flags are
    the caller's beside these."""

    def __init__(self, executable, flags, on_event, display=None):
        self._on_event = on_event
        self._profile = tempfile.TemporaryDirectory(prefix="release-screen-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = [
            executable,
            *(["--ozone-platform=x11"] if display else ["--headless"]),
            "--remote-debugging-pipe",
            f"--user-data-dir={self._profile.name}",
            *QUIET_FLAGS,
            *root_flags(),
            # Larger than any viewport a test sets.
            "--window-size=1600,1000",
            # Timers of a page that is not in front are not slowed down.
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            *flags,
            "about:blank",
        ]

        # Chromium reads its commands from fd 3 and writes its answers to fd 4.
        def give_pipe_ends():
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)
            ends_with_this_process()

        self.process = subprocess.Popen(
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
        self._replies = Replies("Chromium")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=self.target, flatten=True)["sessionId"]
        for domain in ("Page", "Runtime"):
            self.call(f"{domain}.enable", session=self.session)
        # Keys reach the page as they would in a window in front.
        self.call("Emulation.setFocusEmulationEnabled", session=self.session, enabled=True)

    def close(self):
        with contextlib.suppress(OSError, EngineError):
            self.call("Browser.close")
        wait_or_kill(self.process)
        os.close(self._to_browser)
        self._reader.join(timeout=10)
        os.close(self._from_browser)
        self._profile.cleanup()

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
                    self._replies.hand_in(message["id"], message)
                else:
                    with self._replies.changed:
                        self._on_event(message)
                        self._replies.changed.notify_all()
        self._replies.end()

    def wait_for(self, condition, what):
        """Waits until condition(), asked whenever an event has come."""
        self._replies.wait_for(condition, what)

    def call(self, method, session=None, **params):
        """One command of the DevTools protocol, to the browser or to the
        session given; its result."""
        number = self._replies.number()
        message = {"id": number, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        reply = self._replies.take(number, method)
        if "error" in reply:
            raise EngineError(f"{method}: {reply['error']}")
        return reply["result"]


class Chromium(Engine):
    """One Chromium with a fresh profile and one page: headless, or in a
    window on the X display given (a page headless Chromium shows is never
    hidden)."""

    name = "chromium"
    unsupported = {}

    @staticmethod
    def missing():
        return None if find_executable() else "chromium is not installed"

    @staticmethod
    def pixel_ratio(zoom, scale):
        """The page's pixel ratio at one of Chromium's zoom levels (in per
        cent) on a screen of that scale: their product, kept in a float (110 %
        on 175 % is 1.9249999523). Chromium lays a page out in one zoom factor,
        the two multiplied, so that a screen of the product's scale shows the
        same page."""
        if zoom not in ZOOMS:
            raise Unsupported(f"chromium has no zoom level of {zoom} %")
        return struct.unpack("f", struct.pack("f", ZOOMS[zoom] * scale))[0]

    def __init__(self, pixel_ratio=1, display=None):
        self._display = display
        if not display:
            self.unsupported = {
                "hide": "headless Chromium never hides a page: start it on an X display",
                "break key": "headless Chromium takes key events from DevTools as the driver writes them: the Break"
                             " key comes from a window's keyboard, on an X display",
            }
        elif not shutil.which("xdotool"):
            self.unsupported = {"break key": "xdotool is not installed"}
        self._problems = []
        self._loads = 0
        self._other_tab = None
        # The screen's own pixel ratio, as a real screen's: an emulated one
        # on top of another draws some pages a pixel off.
        self._pixel_ratio = pixel_ratio
        self.devtools = DevTools(find_executable(), [f"--force-device-scale-factor={pixel_ratio}"], self._note,
                                 display)
        self.page("Log.enable")
        self.set_viewport(1280, 800, pixel_ratio)

    def close(self):
        self.devtools.close()

    def _note(self, event):
        """Keeps what a test asks about of the page's events: its loads, and
        its errors and failed requests."""
        method, params = event["method"], event.get("params", {})
        if method == "Page.loadEventFired":
            self._loads += 1
        elif method == "Runtime.exceptionThrown":
            self._problems.append("uncaught: " + exception_words(params["exceptionDetails"]))
        elif method == "Runtime.consoleAPICalled" and params["type"] in ERROR_CALLS:
            words = " ".join(str(argument.get("value", argument.get("description", ""))) for argument in params["args"])
            self._problems.append(f"console.{params['type']}: {words}")
        # The log has the failed requests too, and what the browser blocked.
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            entry = params["entry"]
            self._problems.append(f"{entry['source']}: {entry['text']} {entry.get('url', '')}".rstrip())

    def page(self, method, **params):
        """One command to the page's session."""
        return self.devtools.call(method, session=self.devtools.session, **params)

    def _process_roots(self):
        return [self.devtools.process.pid]

    def open(self, url):
        loads = self._loads
        result = self.page("Page.navigate", url=url)
        if "errorText" in result:
            raise EngineError(f"{url}: {result['errorText']}")
        self.devtools.wait_for(lambda: self._loads > loads, f"{url} to load")

    def add_script_before_page(self, source):
        self.page("Page.addScriptToEvaluateOnNewDocument", source=source)

    def set_viewport(self, width, height, pixel_ratio=1, touch=False):
        """A viewport of width x height CSS pixels; with touch, a phone's:
        touch events and no mouse, the page laid out as on a phone."""
        orientation = {"type": "portraitPrimary", "angle": 0} if height > width else \
            {"type": "landscapePrimary", "angle": 90}
        emulated_ratio = 0 if pixel_ratio == self._pixel_ratio else pixel_ratio
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=emulated_ratio,
                  mobile=touch, **({"screenOrientation": orientation} if touch else {}))
        self.page("Emulation.setTouchEmulationEnabled", enabled=touch, **({"maxTouchPoints": 5} if touch else {}))

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", expression=evaluated_as_json(expression), awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise EngineError(f"{expression[:60]}...: {exception_words(result['exceptionDetails'])}")
        return value_of_json(result["result"]["value"])

    def press(self, key, *modifiers):
        if key == "Pause" and "Control" in modifiers:
            self._break_key()
            return
        bits = sum(MODIFIERS[name][3] for name in modifiers)
        for name in modifiers:
            self._modifier("rawKeyDown", name, bits)
        event = devtools_key(key, bits)
        self.page("Input.dispatchKeyEvent", **dict(event, type="keyDown" if "text" in event else "rawKeyDown"))
        up = {name: value for name, value in event.items() if name != "text"}
        self.page("Input.dispatchKeyEvent", **dict(up, type="keyUp"))
        for name in reversed(modifiers):
            self._modifier("keyUp", name, bits)

    def _break_key(self):
        """Control with Pause, the Break key, typed on the X display's keyboard
        into Chromium's window, which makes its key events of it: Chromium's
        own names for the key, not the driver's."""
        self.require("break key")
        environment = dict(os.environ, DISPLAY=self._display)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "chromium"], env=environment,
                                capture_output=True, text=True, check=True).stdout.split()[-1]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=environment, check=True)
        subprocess.run(["xdotool", "key", "ctrl+Pause"], env=environment, check=True)

    def _modifier(self, kind, name, bits):
        _, code, key_code, _ = MODIFIERS[name]
        self.page("Input.dispatchKeyEvent", type=kind, key=name, code=code, windowsVirtualKeyCode=key_code,
                  modifiers=bits)

    def click(self, x, y):
        self.page("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def tap(self, x, y):
        self.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def hide(self):
        """Another tab brought to the front hides the page."""
        self.require("hide")
        # A page that is made to act as if focused is never hidden either.
        self.page("Emulation.setFocusEmulationEnabled", enabled=False)
        self._other_tab = self.devtools.call("Target.createTarget", url="about:blank", background=True)["targetId"]
        other = self.devtools.call("Target.attachToTarget", targetId=self._other_tab, flatten=True)["sessionId"]
        self.devtools.call("Page.bringToFront", session=other)
        self.wait_until_visible(False)

    def show(self):
        self.page("Page.bringToFront")
        self.page("Emulation.setFocusEmulationEnabled", enabled=True)
        self.devtools.call("Target.closeTarget", targetId=self._other_tab)
        self.wait_until_visible(True)

    def accessible(self, role):
        """The texts of the elements of that role in the accessibility tree, in
        the tree's order."""
        self.page("Accessibility.enable")
        nodes = self.page("Accessibility.getFullAXTree")["nodes"]
        by_id = {node["nodeId"]: node for node in nodes}
        found, pending = [], [nodes[0]]
        while pending:
            node = pending.pop()
            pending += [by_id[child] for child in reversed(node.get("childIds", [])) if child in by_id]
            named = node.get("role", {}).get("value")
            if not node.get("ignored") and CHROMIUM_ROLES.get(named, named) == role and "backendDOMNodeId" in node:
                element = self.page("DOM.resolveNode", backendNodeId=node["backendDOMNodeId"])["object"]
                found.append(self.page("Runtime.callFunctionOn", objectId=element["objectId"], returnByValue=True,
                                       functionDeclaration="function () { return this.textContent; }")
                             ["result"]["value"])
        return found

    def memory(self):
        """The page's memory after a collection of its garbage: its heap in
        bytes, its nodes and its event listeners."""
        self.page("HeapProfiler.collectGarbage")
        counters = self.page("Memory.getDOMCounters")
        return {"heap": self.page("Runtime.getHeapUsage")["usedSize"], "nodes": counters["nodes"],
                "listeners": counters["jsEventListeners"]}

    def _screenshot_png(self, box):
        clip = {}
        if box is not None:
            left, top, width, height = box
            clip = {"clip": {"x": left, "y": top, "width": width, "height": height, "scale": 1}}
        return base64.b64decode(self.page("Page.captureScreenshot", format="png", **clip)["data"])


def exception_words(details):
    """What an exception the DevTools protocol reports says."""
    return details.get("exception", {}).get("description", details["text"])


def devtools_key(key, modifiers):
    """One key's event for the DevTools protocol, as Chromium reports the key
    typed with those modifiers."""
    if key in NAMED_KEYS:
        _, code, key_code = NAMED_KEYS[key]
        event = {"key": key, "code": code, "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
        if key == "Enter":
            event["text"] = "\r"
        return event
    if len(key) != 1:
        raise EngineError(f"no key named {key!r}")
    if key.isascii() and key.isalpha():
        code, key_code = f"Key{key.upper()}", ord(key.upper())
    elif key.isdigit():
        code, key_code = f"Digit{key}", ord(key)
    elif key == " ":
        code, key_code = "Space", 32
    else:
        code, key_code = "", 0
    event = {"key": key, "code": code, "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
    # A character typed with Control or Alt held is a command, not text.
    if not modifiers & (MODIFIERS["Control"][3] | MODIFIERS["Alt"][3]):
        event["text"] = key
    return event
