// The cursor: the PC's, the underline of its cell (the cell's two lines above
// the bottom one) in the cell's foreground colour, lit for 8 frames and clear
// for 8 at 70 frames a second; a box over the picture.

const CURSOR_TOP = 13;
const CURSOR_LINES = 2;
const BLINK_MS = 8000 / 70;

// The cursor over the picture in the frame. A blink, on a timer, shows or
// hides its box and draws nothing else, which costs a browser the least (a
// CSS animation of it costs Firefox a fifth more at a key pause); it rests,
// lit, while the page is hidden, and goes once the show has ended.
function ScreenCursor(frame, picture) {
  const cursor = document.createElement("div");
  cursor.style.cssText = "position: absolute; visibility: hidden;";
  frame.append(cursor);
  const shownPlace = {};
  let blinking = null;
  let lit = false;
  const light = (on) => {
    lit = on;
    cursor.style.visibility = on ? "visible" : "hidden";
  };
  const blink = () => {
    light(!lit);
    blinking = setTimeout(blink, BLINK_MS);
  };
  return {
    // Covers the screen pixels of the cursor cell's two lines.
    place() {
      const box = picture.box(picture.cursorColumn * GLYPH_WIDTH, picture.cursorRow * GLYPH_HEIGHT + CURSOR_TOP,
                              GLYPH_WIDTH, CURSOR_LINES);
      if (!box) return;
      const place = { backgroundColor: picture.cursorColour() };
      for (const [name, value] of Object.entries(box)) place[name] = `${value}px`;
      for (const [name, value] of Object.entries(place)) {
        if (shownPlace[name] !== value) cursor.style[name] = shownPlace[name] = value;
      }
    },
    // Lit, and blinking while the page is shown.
    start(shown) {
      clearTimeout(blinking);
      light(true);
      blinking = shown ? setTimeout(blink, BLINK_MS) : null;
    },
    stop() {
      clearTimeout(blinking);
      light(false);
    },
  };
}
