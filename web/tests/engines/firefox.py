"""Firefox ESR, headless or in a window of a desktop's X display, driven over
WebDriver BiDi through its own remote agent (no geckodriver): started with a
free port, it writes the agent's address on its standard error."""

import base64
import contextlib
import json
import math
import re
import subprocess
import tempfile
import threading

from .common import (PATIENCE, Engine, EngineError, Replies, Unsupported, ends_with_this_process,
                     evaluated_as_json, first_on_path, value_of_json, wait_or_kill, webdriver_key_actions)
from .websocket import WebSocket, WebSocketClosed

# The fresh profile's preferences: touch events always on (a desktop Firefox
# has them only on a touch screen); and, as this machine reaches no outside
# host, none of the start-up fetches a fresh profile would try.
PREFERENCES = {
    "dom.w3c_touch_events.enabled": 1,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
}
# A touch screen's, for a profile that has one: a desktop Firefox reports the
# touch points of its machine's screen, none here.
TOUCH_PREFERENCES = {"dom.maxtouchpoints.testing.value": 5}
AGENT_ADDRESS = re.compile(r"WebDriver BiDi listening on (ws://\S+)")
# Firefox's zoom levels (toolkit.zoomManager.zoomValues), by the per cent it
# shows for each; and its units of length, 60 to a page's pixel.
ZOOMS = {30: 0.3, 50: 0.5, 67: 0.67, 80: 0.8, 90: 0.9, 100: 1, 110: 1.1, 120: 1.2, 133: 1.33, 150: 1.5, 170: 1.7,
         200: 2, 240: 2.4, 300: 3, 400: 4, 500: 5}
UNITS_PER_PAGE_PIXEL = 60


def find_executable():
    return first_on_path("firefox-esr", "firefox")


class Firefox(Engine):
    name = "firefox"
    unsupported = {
        "memory": "WebDriver BiDi neither collects a page's garbage nor reads its heap",
        "key on a button": "headless Firefox's window never has the system's focus, and without it a key runs"
                           " no default action on a button (Enter and Space do not press it)",
    }

    @staticmethod
    def missing():
        return None if find_executable() else "firefox-esr is not installed"

    @staticmethod
    def pixel_ratio(zoom, scale):
        """The page's pixel ratio at one of Firefox's zoom levels (in per cent)
        on a screen of that scale: Firefox lays a page out in 60ths of its
        pixels and puts a whole number of them to a screen pixel, the screen's
        number rounded and that divided by the zoom rounded again (90 % on a
        100 % screen is 60/67)."""
        if zoom not in ZOOMS:
            raise Unsupported(f"firefox has no zoom level of {zoom} %")
        at_full_zoom = math.floor(UNITS_PER_PAGE_PIXEL / scale + 0.5)
        return UNITS_PER_PAGE_PIXEL / math.floor(at_full_zoom / ZOOMS[zoom] + 0.5)

    def __init__(self, pixel_ratio=1, touch=False, desktop=None):
        """The pixel ratio is the screen's (layout.css.devPixelsPerPx), as a
        real screen's: emulated on top of another (setViewport's), a page's
        boxes are not on Firefox's own grid of screen pixels, and its
        ResizeObserver tells another size than it shows. touch: the screen is
        a touch screen, as Firefox tells a page (navigator.maxTouchPoints),
        from the start. desktop: the environment of a desktop session (its
        DISPLAY, its D-Bus session bus...) to show the page in a window of,
        with the accessibility that screen readers read turned on; else
        headless."""
        self._pixel_ratio = pixel_ratio
        self._profile = tempfile.TemporaryDirectory(prefix="release-screen-firefox-")
        preferences = dict(PREFERENCES, **{"layout.css.devPixelsPerPx": str(pixel_ratio)},
                           **(TOUCH_PREFERENCES if touch else {}))
        with open(f"{self._profile.name}/user.js", "w") as file:
            for name, value in preferences.items():
                file.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self._process = subprocess.Popen(
            [find_executable(), *([] if desktop else ["--headless"]), "--remote-debugging-port=0", "--no-remote",
             "--profile", self._profile.name, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env=dict(desktop, GNOME_ACCESSIBILITY="1") if desktop else None, preexec_fn=ends_with_this_process)
        self._problems = []
        self._replies = Replies("Firefox")
        try:
            self._socket = WebSocket(self._agent_address() + "/session")
        except (OSError, EngineError):
            self._process.kill()
            wait_or_kill(self._process)
            self._profile.cleanup()
            raise
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.call("session.new", capabilities={})
        self._context = self.call("browsingContext.getTree")["contexts"][0]["context"]
        self.call("session.subscribe", events=["log.entryAdded", "network.responseCompleted", "network.fetchError"])
        self.set_viewport(1280, 800, pixel_ratio)

    def _agent_address(self):
        """Reads the agent's address from Firefox's standard error, then
        keeps reading it so that Firefox never waits on a full pipe."""
        found = {}
        ready = threading.Event()

        def read():
            for line in self._process.stderr:
                match = AGENT_ADDRESS.search(line)
                if match and not ready.is_set():
                    found["address"] = match.group(1)
                    ready.set()
            ready.set()

        threading.Thread(target=read, daemon=True).start()
        if not ready.wait(PATIENCE) or "address" not in found:
            raise EngineError("Firefox did not start its WebDriver BiDi agent")
        return found["address"]

    def close(self):
        with contextlib.suppress(OSError, EngineError):
            self.call("browser.close")
        wait_or_kill(self._process)
        self._socket.close()
        self._reader.join(timeout=10)
        self._profile.cleanup()

    def _read(self):
        try:
            while True:
                message = json.loads(self._socket.receive())
                if message.get("type") == "event":
                    with self._replies.changed:
                        self._note(message)
                else:
                    self._replies.hand_in(message.get("id"), message)
        except (OSError, WebSocketClosed):
            self._replies.end()

    def _note(self, event):
        method, params = event["method"], event["params"]
        if method == "log.entryAdded" and params["level"] == "error":
            kind = "uncaught" if params["type"] == "javascript" else f"console.{params.get('method', 'error')}"
            self._problems.append(f"{kind}: {params['text']}")
        elif method == "network.responseCompleted" and params["response"]["status"] >= 400:
            self._problems.append(f"request failed: {params['response']['status']} {params['request']['url']}")
        elif method == "network.fetchError":
            self._problems.append(f"request failed: {params['errorText']} {params['request']['url']}")

    def call(self, method, **params):
        """One command of WebDriver BiDi; its result."""
        number = self._replies.number()
        self._socket.send(json.dumps({"id": number, "method": method, "params": params}))
        reply = self._replies.take(number, method)
        if reply.get("type") == "error":
            raise EngineError(f"{method}: {reply['error']}: {reply.get('message', '')}")
        return reply["result"]

    def _process_roots(self):
        return [self._process.pid]

    def open(self, url):
        self.call("browsingContext.navigate", context=self._context, url=url, wait="complete")

    def add_script_before_page(self, source):
        self.call("script.addPreloadScript", functionDeclaration=f"() => {{\n{source}\n}}")

    def set_viewport(self, width, height, pixel_ratio=1, touch=False):
        """touch changes nothing: touch events are always on."""
        # Firefox makes the viewport whole screen pixels and then waits for the
        # page's innerWidth and innerHeight to be the size asked for: where the
        # nearest screen pixel is half a page's pixel away or more (at a ratio
        # under 1) they never are, and it waits for ever.
        for length in (width, height):
            if abs(math.floor(length * pixel_ratio + 0.5) / pixel_ratio - length) >= 0.5:
                raise EngineError(f"firefox cannot make a viewport {length} page pixels long at {pixel_ratio}:"
                                  " no whole number of screen pixels comes within half a page pixel of it")
        emulated_ratio = None if pixel_ratio == self._pixel_ratio else pixel_ratio
        self.call("browsingContext.setViewport", context=self._context,
                  viewport={"width": width, "height": height}, devicePixelRatio=emulated_ratio)

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=evaluated_as_json(expression),
                           target={"context": self._context}, awaitPromise=True, resultOwnership="none")
        if result["type"] == "exception":
            raise EngineError(f"{expression[:60]}...: {result['exceptionDetails']['text']}")
        return value_of_json(result["result"]["value"])

    def _perform(self, *sources):
        self.call("input.performActions", context=self._context, actions=list(sources))
        self.call("input.releaseActions", context=self._context)

    def press(self, key, *modifiers):
        self._perform({"type": "key", "id": "keyboard", "actions": webdriver_key_actions(key, modifiers)})

    def _pointer(self, kind, x, y):
        self._perform({"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                       "actions": [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def click(self, x, y):
        self._pointer("mouse", x, y)

    def tap(self, x, y):
        self._pointer("touch", x, y)

    def hide(self):
        """Another tab, opened in front, hides the page."""
        self._other_tab = self.call("browsingContext.create", type="tab")["context"]
        self.wait_until_visible(False)

    def show(self):
        self.call("browsingContext.activate", context=self._context)
        self.call("browsingContext.close", context=self._other_tab)
        self.wait_until_visible(True)

    def accessible(self, role):
        """The texts of the elements of that role in the accessibility tree, in
        the document's order."""
        nodes = self.call("browsingContext.locateNodes", context=self._context,
                          locator={"type": "accessibility", "value": {"role": role}})["nodes"]
        return [self.call("script.callFunction", functionDeclaration="(node) => node.textContent",
                          arguments=[{"sharedId": node["sharedId"]}], target={"context": self._context},
                          awaitPromise=False)["result"]["value"] for node in nodes]

    def _screenshot_png(self, box):
        clip = {}
        if box is not None:
            left, top, width, height = box
            clip = {"clip": {"type": "box", "x": left, "y": top, "width": width, "height": height}}
        return base64.b64decode(self.call("browsingContext.captureScreenshot", context=self._context,
                                          origin="viewport", **clip)["data"])
