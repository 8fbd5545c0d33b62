// The keys and taps: keys typed into the element, and taps on the picture (a
// tap is Enter, so that a touch screen's show needs no on-screen keyboard),
// go to press(event), which says whether the show takes them; those it takes
// go no further. A touch that moves or takes more fingers stays the
// browser's (scrolling, zooming).
function ScreenKeys(element, frame, press) {
  const keyDown = (event) => {
    if (press(event)) event.preventDefault();
  };
  const taps = new Map();
  const touchStart = (event) => {
    for (const touch of event.changedTouches) taps.set(touch.identifier, [touch.clientX, touch.clientY]);
  };
  const touchCancel = () => taps.clear();
  const touchEnd = (event) => {
    const touch = event.changedTouches[0];
    const start = event.changedTouches.length === 1 && event.touches.length === 0 && taps.get(touch.identifier);
    taps.clear();
    if (!start || Math.hypot(touch.clientX - start[0], touch.clientY - start[1]) > 10) return;
    event.preventDefault();
    press(new KeyboardEvent("keydown", { key: "Enter", code: "Enter" }));
  };
  element.addEventListener("keydown", keyDown);
  frame.addEventListener("touchstart", touchStart, { passive: true });
  frame.addEventListener("touchcancel", touchCancel);
  frame.addEventListener("touchend", touchEnd);
  return {
    stop() {
      element.removeEventListener("keydown", keyDown);
      frame.removeEventListener("touchstart", touchStart);
      frame.removeEventListener("touchcancel", touchCancel);
      frame.removeEventListener("touchend", touchEnd);
    },
  };
}
