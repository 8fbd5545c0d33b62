"""WebKitGTK, driven over classic WebDriver: WebKitWebDriver with
MiniBrowser as the browser, in a window on a virtual X display of its own
(WebKitGTK has no headless mode)."""

import base64
import contextlib
import glob
import json
import os
import shutil
import subprocess
import time
import urllib.error
import urllib.request

from .common import (PATIENCE, Engine, EngineError, Unsupported, XServer, ends_with_this_process,
                     evaluated_as_json, free_port, value_of_json, wait_or_kill, webdriver_key_actions, x_display)

# MiniBrowser's window cannot be made narrower: its toolbar holds it.
NARROWEST_WINDOW = 447

# Installed after each load, since nothing runs before the page's own
# scripts here: from then on the page's uncaught errors and console errors
# are kept in the page, for problems() to read.
RECORD_PROBLEMS = """
(() => {
  if (window.enginesProblems) return true;
  const problems = window.enginesProblems = [];
  addEventListener("error", (event) => problems.push("uncaught: " + event.message));
  addEventListener("unhandledrejection", (event) => problems.push("uncaught: " + event.reason));
  const error = console.error.bind(console);
  console.error = (...words) => { problems.push("console.error: " + words.join(" ")); error(...words); };
  return true;
})()
"""


def find_minibrowser():
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    return found[0] if found else None


class WebKit(Engine):
    name = "webkit"
    unsupported = {
        "pixel ratio after start": "WebKitGTK takes its pixel ratio at start, a whole number (GDK_SCALE)",
        "touch": "WebKitGTK has no touch here: a tap arrives as a click",
        "phone": "WebKitGTK has no device emulation, and its window is at least 447 px wide",
        "script before the page": "classic WebDriver runs no script before the page's own",
        "console before load": "only errors after the load are seen (see console_until_load)",
        "memory": "WebDriver neither collects a page's garbage nor reads its heap",
    }
    _crops_itself = False

    @staticmethod
    def missing():
        for tool, package in (("WebKitWebDriver", "webkit2gtk-driver"), ("Xvfb", "xvfb")):
            if not shutil.which(tool):
                return f"{tool} is not installed ({package})"
        if not find_minibrowser():
            return "MiniBrowser is not installed (libwebkit2gtk-4.1-0)"
        return None

    @staticmethod
    def pixel_ratio(zoom, scale):
        """The page's pixel ratio on a screen of that scale, unzoomed: WebDriver
        has no command to zoom the page."""
        if zoom != 100:
            raise Unsupported("webkit: WebDriver cannot zoom WebKitGTK's page")
        return scale

    def __init__(self, pixel_ratio=1):
        if pixel_ratio != int(pixel_ratio):
            raise Unsupported(f"{self.name}: {self.unsupported['pixel ratio after start']}")
        self._pixel_ratio = int(pixel_ratio)
        self._stack = contextlib.ExitStack()
        try:
            self._start()
        except BaseException:
            self._stack.close()
            raise

    def _start(self):
        ratio = self._pixel_ratio
        self._x_server = self._stack.enter_context(XServer(f"{1920 * ratio}x{1280 * ratio}"))
        self._port = free_port()
        self._driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self._port}"],
            env=dict(os.environ, DISPLAY=self._x_server.display, GDK_SCALE=str(ratio)),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=ends_with_this_process)
        self._stack.callback(self._stop_driver)
        deadline = time.monotonic() + PATIENCE
        while True:
            try:
                if self._request("GET", "/status")["ready"]:
                    break
            except (OSError, EngineError):
                pass
            if time.monotonic() > deadline:
                raise EngineError("WebKitWebDriver did not start")
            time.sleep(0.05)
        capabilities = {"webkitgtk:browserOptions": {"binary": find_minibrowser(), "args": ["--automation"]}}
        self._session = self._request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]
        self._stack.callback(lambda: self._call("DELETE", ""))
        self._call("POST", "/timeouts", {"script": PATIENCE * 1000, "pageLoad": PATIENCE * 1000})
        self._problems = []
        self.set_viewport(1280, 800, ratio)

    def _stop_driver(self):
        self._driver.terminate()
        wait_or_kill(self._driver)

    def close(self):
        with contextlib.suppress(OSError, EngineError):
            self._stack.close()

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self._port}{path}", method=method, data=data,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE + 10) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as failure:
            value = json.load(failure)["value"]
            raise EngineError(f"{method} {path}: {value.get('error')}: {value.get('message')}") from None

    def _call(self, method, path, body=None):
        """One command of the session."""
        return self._request(method, f"/session/{self._session}{path}", body)

    def _process_roots(self):
        # The X server draws the browser's window: its time is the browser's too.
        return [self._driver.pid, self._x_server.pid]

    def open(self, url):
        self._problems += self._recorded_problems()
        self._call("POST", "/url", {"url": url})
        self.evaluate(RECORD_PROBLEMS)

    def _recorded_problems(self):
        with contextlib.suppress(EngineError):
            return self.evaluate("window.enginesProblems || []")
        return []

    def problems(self):
        return self._problems + self._recorded_problems()

    def add_script_before_page(self, source):
        self.require("script before the page")

    def set_viewport(self, width, height, pixel_ratio=1, touch=False):
        """The window is sized so that its viewport is width x height."""
        if pixel_ratio != self._pixel_ratio:
            self.require("pixel ratio after start")
        if touch:
            self.require("touch")
        # The window's toolbar takes its own height above the viewport.
        outer, inner = self.evaluate("[outerHeight, innerHeight]")
        window = self._call("POST", "/window/rect", {"width": width, "height": height + outer - inner})
        if window["width"] != width:
            if width < NARROWEST_WINDOW:
                self.require("phone")
            raise EngineError(f"{self.name}: the window is {window['width']} wide, not {width}")
        # The page hears of its new size a little later.
        self.evaluate(f"new Promise((done) => (function wait() {{ innerWidth === {width} && innerHeight === {height}"
                      f" ? done() : requestAnimationFrame(wait); }})())")

    def evaluate(self, expression):
        try:
            return value_of_json(self._call("POST", "/execute/sync",
                                            {"script": "return " + evaluated_as_json(expression), "args": []}))
        except EngineError as failure:
            raise EngineError(f"{expression[:60]}...: {failure}") from None

    def _perform(self, source):
        self._call("POST", "/actions", {"actions": [source]})
        self._call("DELETE", "/actions")

    def press(self, key, *modifiers):
        self._perform({"type": "key", "id": "keyboard", "actions": webdriver_key_actions(key, modifiers)})

    def click(self, x, y):
        self._perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"},
                                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})

    def tap(self, x, y):
        self.require("touch")

    def hide(self):
        """The window minimised hides the page."""
        self._window = self._call("GET", "/window/rect")
        self._call("POST", "/window/minimize", {})
        self.wait_until_visible(False)

    def show(self):
        self._call("POST", "/window/rect", {"width": self._window["width"], "height": self._window["height"]})
        self.wait_until_visible(True)

    def accessible(self, role):
        """The texts of the elements of that role in the accessibility tree, in
        the document's order (an element that is not drawn has no role)."""
        texts = []
        for element in self._call("POST", "/elements", {"using": "css selector", "value": "body *"}):
            with contextlib.suppress(EngineError):
                if self._call("GET", f"/element/{next(iter(element.values()))}/computedrole") == role:
                    texts.append(self._call("POST", "/execute/sync", {"script": "return arguments[0].textContent",
                                                                       "args": [element]}))
        return texts

    def _screenshot_png(self, box):
        return base64.b64decode(self._call("GET", "/screenshot"))


def console_until_load(url):
    """The console messages a page writes from the start of its load to its
    load event, in a MiniBrowser of its own that quits then (the one
    WebDriver drives prints none), each as MiniBrowser prints it."""
    with x_display() as display:
        printed = subprocess.run(
            [find_minibrowser(), "--exit-after-load", "--enable-write-console-messages-to-stdout=true", url],
            env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=PATIENCE)
    # Errors come on its standard error, the rest on its standard output.
    return [line for line in (printed.stdout + printed.stderr).splitlines() if " CONSOLE " in line]
