// The keys and taps: keys typed into the element, and taps on the picture (a
// tap is Enter, so that a touch screen's show needs no on-screen keyboard),
// go to press(event), which says whether the show takes them; those it takes
// go no further. A touch that moves, takes more fingers, or that the browser
// takes for itself (scrolling, zooming: it cancels the pointer) is no tap.
function ScreenKeys(element, frame, press) {
  const keyDown = (event) => {
    if (press(event)) event.preventDefault();
  };
  // Where each finger on the picture went down, and whether the touch under
  // way is still a tap.
  const touches = new Map();
  let tap = false;
  const pointerDown = (event) => {
    if (event.pointerType !== "touch") return;
    tap = touches.size === 0;
    touches.set(event.pointerId, [event.clientX, event.clientY]);
  };
  const pointerCancel = (event) => {
    touches.delete(event.pointerId);
    tap = false;
  };
  const pointerUp = (event) => {
    const start = touches.get(event.pointerId);
    if (!start) return;
    touches.delete(event.pointerId);
    if (!tap || Math.hypot(event.clientX - start[0], event.clientY - start[1]) > 10) return;
    tap = false;
    press(new KeyboardEvent("keydown", { key: "Enter", code: "Enter" }));
  };
  element.addEventListener("keydown", keyDown);
  frame.addEventListener("pointerdown", pointerDown);
  frame.addEventListener("pointercancel", pointerCancel);
  frame.addEventListener("pointerup", pointerUp);
  return {
    stop() {
      element.removeEventListener("keydown", keyDown);
      frame.removeEventListener("pointerdown", pointerDown);
      frame.removeEventListener("pointercancel", pointerCancel);
      frame.removeEventListener("pointerup", pointerUp);
    },
  };
}
