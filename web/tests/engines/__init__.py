"""One interface to a page in each of the browser engines Debian ships:
Chromium (Blink), Firefox ESR (Gecko) and WebKitGTK (WebKit).

    with engines.start("firefox") as engine:
        engine.open(url)                      # served on 127.0.0.1 (Site) or file://; waits for the load
        engine.set_viewport(390, 844, 3)      # CSS pixels, device pixel ratio, touch=False
        Firefox.pixel_ratio(90, 1.25)         # the ratio a zoom level (per cent) gives on a screen's scale
        engine.evaluate("expression")         # its value as JSON gives it; a promise is awaited
        engine.press("ArrowDown")             # a key by its DOM name, and modifiers: press("c", "Control")
        engine.click(x, y); engine.tap(x, y)  # CSS pixels in the viewport
        engine.screenshot(box=None)           # a Picture in device pixels
        engine.problems()                     # console errors, uncaught exceptions, failed requests
        engine.cpu_seconds()                  # processor time of all the browser's processes so far
        engine.add_script_before_page(source) # runs before the page's own scripts, from the next page on
        engine.hide(); engine.show()          # another tab in front (WebKit: its window minimised)
        engine.accessible("paragraph")        # texts of the elements of an ARIA role in the accessibility tree
        engine.memory()                       # the page's heap, nodes and listeners after a collection

What an engine cannot do raises Unsupported; its unsupported says which up
front (feature -> why; engine.require(feature) raises it): "pixel ratio after
start", "touch", "phone", "script before the page", "console before load",
"memory" (WebKitGTK); "memory", "key on a button" (Firefox); "hide",
"break key" (headless Chromium: a Chromium on an X display types the Break
key on the display's keyboard)."""

import shutil

from .chromium import Chromium
from .common import EngineError, Picture, Site, Unsupported, x_display
from .firefox import Firefox
from .webkit import WebKit, console_until_load

ENGINES = {engine.name: engine for engine in (Chromium, Firefox, WebKit)}


def missing(name):
    """Why the engine cannot run here, or None."""
    return ENGINES[name].missing()


def start(name, **options):
    """A fresh browser of that engine with one page; options: pixel_ratio,
    for Chromium display (a window on that X display), and for Firefox
    desktop (a window on that desktop, its accessibility on)."""
    return ENGINES[name](**options)


def start_in(stack, name, windowed=False, touch=False, **options):
    """start(), closed with the contextlib.ExitStack given. windowed: for a
    page that hides, or the Break key from a keyboard, a Chromium is in a
    window on an X display of its own (Unsupported where Xvfb is missing).
    touch: a Firefox tells its pages of a touch screen from its start
    (Chromium emulates touch with a phone's viewport, WebKitGTK has none)."""
    if touch and name == "firefox":
        options["touch"] = True
    if windowed and name == "chromium":
        if not shutil.which("Xvfb"):
            raise Unsupported("Xvfb is not installed")
        options["display"] = stack.enter_context(x_display())
    return stack.enter_context(start(name, **options))


__all__ = ["Chromium", "Firefox", "WebKit", "ENGINES", "EngineError", "Picture", "Site", "Unsupported",
           "console_until_load", "missing", "start", "start_in", "x_display"]
