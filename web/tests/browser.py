"""Headless Chromium driven over the DevTools protocol through a pipe, and the
release screen's page served to it from this machine's loopback address."""

import base64
import contextlib
import functools
import http.server
import queue
import shutil
import socketserver
import threading

from engines.chromium import DevTools
# x_display: the cases take their virtual X display from here too.
from engines.common import EngineError, tree_cpu_seconds, x_display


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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


# How a browser's WebGL is set up: this machine has no graphics processor, so
# WebGL is only ever the browser's software renderer. WEBGL_AS_GPU gives pages
# that renderer under a made-up graphics processor's name, so that a page takes
# it for one and draws with WebGL; WEBGL_SOFTWARE gives it as it is; None, no
# WebGL at all.
WEBGL_AS_GPU = "as a graphics processor"
WEBGL_SOFTWARE = "software"

# Runs before each page's own scripts: the software renderer's name, as WebGL
# reports it, becomes a graphics processor's.
RENDERER_NAMED_AS_GPU = """
(() => {
  for (const context of [WebGLRenderingContext, WebGL2RenderingContext]) {
    const getParameter = context.prototype.getParameter;
    context.prototype.getParameter = function (name) {
      const value = getParameter.call(this, name);
      return typeof value === "string" ? value.replace(/swiftshader/gi, "Test Graphics") : value;
    };
  }
})();
"""


# Which of xterm.js's renderers draws the page's terminal: "webgl", "dom", or
# "none" yet (the page's cursor is a canvas of its own, not the renderer's).
RENDERER = """
document.querySelector(".xterm-screen canvas:not(.pc-cursor)") ? "webgl" :
document.querySelector(".xterm-rows") ? "dom" : "none"
"""


class Chromium:
    """One Chromium with a fresh profile, and one page in it: headless, or in
    a window on the X display given; webgl is WEBGL_AS_GPU, WEBGL_SOFTWARE or
    None. Its events wait in events."""

    def __init__(self, executable, webgl, display=None):
        self.events = queue.Queue()
        self._devtools = DevTools(executable, ["--enable-unsafe-swiftshader" if webgl else "--disable-webgl"],
                                  self.events.put, display)
        self.target = self._devtools.target
        if webgl == WEBGL_AS_GPU:
            self.page("Page.addScriptToEvaluateOnNewDocument", source=RENDERER_NAMED_AS_GPU)

    def close(self):
        self._devtools.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def call(self, method, session=None, **params):
        return self._devtools.call(method, session=session, **params)

    def page(self, method, **params):
        return self.call(method, session=self._devtools.session, **params)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        result = self.page("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise EngineError(f"{expression[:60]}...: {result['exceptionDetails']}")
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

    def emulate_phone(self, width, height):
        """From the next page on, a phone's screen of width x height CSS pixels
        (three device pixels each), with touch and no mouse."""
        self.page("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=3,
                  mobile=True, screenOrientation={"type": "portraitPrimary" if height > width else
                                                  "landscapePrimary", "angle": 0 if height > width else 90})
        self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def tap(self, x, y):
        """One finger's tap at x, y in the page's viewport."""
        self.page("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.page("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def cpu_seconds(self):
        """The processor time the browser's processes have used so far, all
        of them together (Linux: from /proc)."""
        return tree_cpu_seconds([self._devtools.process.pid])

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))
