// The release screen's show in an element of a page: the program
// (release_screen.js) draws on the PC's 80x25 colour text screen, and this is
// that screen, drawn from its cells as the PC's adapter draws its screen
// memory: each cell its 8x16 glyph (PC_GLYPHS) in the cell's two colours
// (PC_PALETTE), 640x400 of the PC's pixels on a canvas. Just before the
// element, for screen readers, the words of each line as it is written.
"use strict";

// Plays the show in the element, whose box is the room for the picture, and
// returns the show:
//   status      null while it plays, then its exit status
//   screen()    what the screen shows now: { columns, rows, cells, cursorRow,
//               cursorColumn, changedAt }, cells a Uint8Array of columns x rows
//               x 2 bytes (the code page 437 byte, then the attribute, row by
//               row), the cursor from 0, changedAt the performance.now() time
//               at which the cells or the cursor last changed
//   dispose()   the page has done with the show: it leaves the element (and
//               its words the page), and one still playing ends as a failed
//               write does (status 101)
//   say(text)   words for screen readers after the show's own, in order
//               with them (how the show ended)
// The element takes the focus (it is made focusable) and, while the show
// plays, every key typed there; a tap on the picture is a key too. onEnd(status,
// report) hears of the end, onAbort(reason) that the program could not load.
function ReleaseScreen(element, { onEnd, onAbort } = {}) {
  const COLUMNS = 80;
  const ROWS = 25;
  const GLYPH_WIDTH = 8;
  const GLYPH_HEIGHT = 16;
  const WIDTH = COLUMNS * GLYPH_WIDTH;
  const HEIGHT = ROWS * GLYPH_HEIGHT;
  // The PC's cursor: the cell's two lines above the bottom one, in the
  // cell's foreground colour, lit for 8 frames and clear for 8 at 70 frames
  // a second.
  const CURSOR_TOP = 13;
  const CURSOR_LINES = 2;
  const BLINK_MS = 8000 / 70;

  const frame = document.createElement("div");
  const picture = document.createElement("canvas");
  const cursor = document.createElement("div");
  const words = document.createElement("div");
  frame.style.cssText = "position: relative; flex: none; touch-action: manipulation;";
  picture.width = WIDTH;
  picture.height = HEIGHT;
  picture.setAttribute("aria-hidden", "true");
  // Each of the PC's pixels a block of whole screen pixels, never smoothed.
  picture.style.cssText = "display: block; width: 100%; height: 100%; image-rendering: crisp-edges;" +
    " image-rendering: pixelated;";
  // The cursor's underline over the picture, shown or hidden by its blink.
  cursor.style.cssText = "position: absolute; visibility: hidden;";
  // The words are for screen readers; the picture shows them. They are
  // outside the element, before it: a reader reads a loaded page on from the
  // focus, the element, and would read again the words it has just been
  // given as they came.
  words.setAttribute("role", "log");
  words.style.cssText = "position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);" +
    " white-space: nowrap;";
  frame.append(picture, cursor);
  element.append(frame);
  element.before(words);
  if (element.tabIndex < 0) element.tabIndex = 0;

  // The screen as the page shows it: its cells and cursor.
  const cells = new Uint8Array(COLUMNS * ROWS * 2);
  for (let index = 0; index < cells.length; index += 2) cells.set([0x20, 0x07], index);
  let cursorRow = 0;
  let cursorColumn = 0;
  let changedAt = performance.now();
  const glyphs = Uint8Array.from(atob(PC_GLYPHS), (character) => character.charCodeAt(0));
  // Whether each glyph has no dots: such a cell shows its background alone.
  const dotless = Uint8Array.from({ length: 256 }, (_, character) =>
    glyphs.subarray(character * GLYPH_HEIGHT, (character + 1) * GLYPH_HEIGHT).every((bits) => !bits));
  // The colours as whole pixels of an image's bytes (red, green, blue, alpha).
  const colours = PC_PALETTE.map((colour) => {
    const rgba = new Uint8Array([...[1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)), 255]);
    return new Uint32Array(rgba.buffer)[0];
  });

  // The picture: where each of the PC's pixels is a whole number of screen
  // pixels, the canvas holds the PC's 640x400 and the browser enlarges it
  // without smoothing; else the canvas holds the screen's pixels, each
  // showing the PC's pixel it falls in, so that each of the PC's pixels is a
  // block of one colour, all of one size or one more, the same in every
  // browser. columnStarts and rowStarts hold the canvas's first column of
  // each of the PC's columns of pixels and its first row of each of its rows
  // (and the canvas's size after the last).
  const pen = picture.getContext("2d", { alpha: false });
  let image = null;
  let pixels = null;
  let columnStarts = null;
  let rowStarts = null;
  // The screen pixels to each of the canvas's: a whole number, or 1 where the
  // canvas holds the screen's own pixels.
  let canvasScale = 1;
  // Whether each row of cells spans the same pattern of canvas rows, so that
  // a scroll moves the canvas's rows as they are.
  let rowsAlike = false;

  // Draws a cell into the image.
  const drawCell = (row, column) => {
    const cell = (row * COLUMNS + column) * 2;
    const glyph = cells[cell] * GLYPH_HEIGHT;
    const foreground = colours[cells[cell + 1] & 0x0f];
    const background = colours[(cells[cell + 1] >> 4) & 0x07];
    const canvasPixels = pixels;
    const canvasWidth = image.width;
    const starts = columnStarts;
    const firstColumn = column * GLYPH_WIDTH;
    const left = starts[firstColumn];
    const right = starts[firstColumn + GLYPH_WIDTH];
    for (let line = 0; line < GLYPH_HEIGHT; ++line) {
      const bits = glyphs[glyph + line];
      const pixelRow = row * GLYPH_HEIGHT + line;
      const top = rowStarts[pixelRow];
      const bottom = rowStarts[pixelRow + 1];
      if (top === bottom) continue;
      const at = top * canvasWidth;
      for (let dot = 0; dot < GLYPH_WIDTH; ++dot) {
        const colour = bits & (0x80 >> dot) ? foreground : background;
        const end = at + starts[firstColumn + dot + 1];
        for (let x = at + starts[firstColumn + dot]; x < end; ++x) canvasPixels[x] = colour;
      }
      // The canvas's further rows in this line of the glyph are the same.
      for (let y = top + 1; y < bottom; ++y) canvasPixels.copyWithin(y * canvasWidth + left, at + left, at + right);
    }
  };
  const showRows = (first, last) => {
    const top = rowStarts[first * GLYPH_HEIGHT];
    pen.putImageData(image, 0, 0, 0, top, image.width, rowStarts[(last + 1) * GLYPH_HEIGHT] - top);
  };
  // The cursor's underline covers the screen pixels of its cell's two lines,
  // in the cell's foreground colour.
  const placeCursor = () => {
    if (!image) return;
    const ratio = window.devicePixelRatio;
    const at = (start) => `${(start * canvasScale) / ratio}px`;
    const column = cursorColumn * GLYPH_WIDTH;
    const line = cursorRow * GLYPH_HEIGHT + CURSOR_TOP;
    const place = {
      left: at(columnStarts[column]),
      top: at(rowStarts[line]),
      width: at(columnStarts[column + GLYPH_WIDTH] - columnStarts[column]),
      height: at(rowStarts[line + CURSOR_LINES] - rowStarts[line]),
      backgroundColor: PC_PALETTE[cells[(cursorRow * COLUMNS + cursorColumn) * 2 + 1] & 0x0f],
    };
    for (const [name, value] of Object.entries(place)) {
      if (cursorPlace[name] !== value) cursor.style[name] = cursorPlace[name] = value;
    }
  };
  const cursorPlace = {};
  // The screen moves up a row: the cells, and the picture's rows as they
  // are where they can be (a scroll of the PC's screen is its rows moved, not
  // drawn again).
  const scroll = () => {
    cells.copyWithin(0, COLUMNS * 2);
    if (!image) return;
    if (rowsAlike) {
      pixels.copyWithin(0, rowStarts[GLYPH_HEIGHT] * image.width);
      return;
    }
    for (let row = 0; row < ROWS - 1; ++row) {
      for (let column = 0; column < COLUMNS; ++column) drawCell(row, column);
    }
  };
  const drawAll = (width, height) => {
    picture.width = width;
    picture.height = height;
    image = pen.createImageData(width, height);
    pixels = new Uint32Array(image.data.buffer);
    columnStarts = Int32Array.from({ length: WIDTH + 1 }, (_, column) => Math.ceil((column * width) / WIDTH));
    rowStarts = Int32Array.from({ length: HEIGHT + 1 }, (_, row) => Math.ceil((row * height) / HEIGHT));
    rowsAlike = rowStarts.every((start, row) => row < GLYPH_HEIGHT ||
                                start - rowStarts[GLYPH_HEIGHT] === rowStarts[row - GLYPH_HEIGHT]);
    for (let row = 0; row < ROWS; ++row) {
      for (let column = 0; column < COLUMNS; ++column) drawCell(row, column);
    }
    showRows(0, ROWS - 1);
  };

  // The cursor blinks over the picture: a blink shows or hides its underline
  // and draws nothing else, which costs a browser the least. It rests, lit,
  // while the page is hidden, and leaves once the show has ended.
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
  const startBlinking = () => {
    clearTimeout(blinking);
    light(true);
    blinking = document.visibilityState === "visible" ? setTimeout(blink, BLINK_MS) : null;
  };
  const stopBlinking = () => {
    clearTimeout(blinking);
    light(false);
  };

  // The picture at the largest size that fits the element: each of the PC's
  // pixels a whole number of screen pixels where at least 640x400 of the
  // page's pixels fit, else scaled to fit. Its place and size are whole
  // numbers both of the page's pixels and of the screen's where they can be,
  // which every browser takes exactly, so that no pixel of it is split.
  const fit = () => {
    const ratio = window.devicePixelRatio;
    const room = element.getBoundingClientRect();
    const largest = Math.min(Math.floor(room.width * ratio) / WIDTH, Math.floor(room.height * ratio) / HEIGHT);
    let step = 1;
    while (step < 64 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) ++step;
    const stepPixels = Math.round(step * ratio);
    const whole = largest >= ratio;
    const width = whole ? WIDTH * Math.floor(largest) : stepPixels * Math.floor((WIDTH * largest) / stepPixels);
    const height = whole ? HEIGHT * Math.floor(largest) : stepPixels * Math.floor((HEIGHT * largest) / stepPixels);
    if (!(width > 0 && height > 0)) return;
    frame.style.width = `${Math.ceil((width / ratio) * 64) / 64}px`;
    frame.style.height = `${Math.ceil((height / ratio) * 64) / 64}px`;
    const [canvasWidth, canvasHeight] = whole ? [WIDTH, HEIGHT] : [width, height];
    canvasScale = width / canvasWidth;
    if (!image || canvasWidth !== image.width || canvasHeight !== image.height) drawAll(canvasWidth, canvasHeight);
    placeCursor();
    frame.style.left = frame.style.top = "0px";
    const at = frame.getBoundingClientRect();
    const shift = (position) => step * Math.round(position / step) - position;
    frame.style.left = `${shift(at.left)}px`;
    frame.style.top = `${shift(at.top)}px`;
  };

  // What the program reaches of the page (see console/web/web_device.cpp):
  // the screen, its words, its keys, and the end.
  let program = null;
  let gone = false;
  let status = null;
  const display = {
    connect(side) {
      program = side;
    },
    show(shown, row, column, scrolled) {
      if (gone || !element.isConnected) {
        gone = true;
        return false;
      }
      let first = ROWS;
      let last = -1;
      let cellsChanged = scrolled;
      if (scrolled) {
        scroll();
        first = 0;
        last = ROWS - 1;
      }
      for (let index = 0; index < shown.length; index += 2) {
        const character = shown[index];
        const attribute = shown[index + 1];
        const changedBits = attribute ^ cells[index + 1];
        if (character === cells[index] && !changedBits) continue;
        // A cell whose pixels stay as they were is not drawn again: the
        // credit's cleared screen, over the wipe's blank rows in another
        // foreground, would otherwise cost every cell's drawing, up to 5 ms
        // in some browsers, before the credit shows.
        const samePixels = character === cells[index] && !(changedBits & 0x70) &&
          (dotless[character] || !(changedBits & 0x0f));
        cells[index] = character;
        cells[index + 1] = attribute;
        cellsChanged = true;
        if (samePixels || !image) continue;
        const changedRow = Math.floor(index / 2 / COLUMNS);
        drawCell(changedRow, (index / 2) % COLUMNS);
        first = Math.min(first, changedRow);
        last = Math.max(last, changedRow);
      }
      const cursorMoved = row !== cursorRow || column !== cursorColumn;
      [cursorRow, cursorColumn] = [row, column];
      if (last >= 0 && image) showRows(first, last);
      if (cellsChanged || cursorMoved) {
        placeCursor();
        changedAt = performance.now();
      }
      return true;
    },
    say(text) {
      if (gone) return;
      const line = document.createElement("p");
      line.textContent = text;
      words.append(line);
    },
    get gone() {
      return gone;
    },
    end(endStatus, report) {
      status = endStatus;
      stopListening();
      onEnd?.(endStatus, report);
    },
  };

  // Keys typed into the element, and taps on the picture (a tap is Enter, so
  // that a touch screen's show needs no on-screen keyboard), reach the
  // program; the keys it takes go no further. A touch that moves or takes
  // more fingers stays the browser's (scrolling, zooming).
  const keyDown = (event) => {
    if (program?.press(event)) event.preventDefault();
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
    program?.press(new KeyboardEvent("keydown", { key: "Enter", code: "Enter" }));
  };
  const visibilityChanged = () => startBlinking();
  const resized = new ResizeObserver(() => {
    if (element.isConnected) {
      fit();
    } else if (!gone) {
      // The element left the page: the show can no longer be seen.
      gone = true;
      words.remove();
      program?.wake();
    }
  });
  // The device pixel ratio changes without a resize when the window moves to
  // another screen.
  let ratioQuery = null;
  const ratioChanged = () => {
    ratioQuery?.removeEventListener("change", ratioChanged);
    ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    ratioQuery.addEventListener("change", ratioChanged);
    fit();
  };
  element.addEventListener("keydown", keyDown);
  frame.addEventListener("touchstart", touchStart, { passive: true });
  frame.addEventListener("touchcancel", touchCancel);
  frame.addEventListener("touchend", touchEnd);
  document.addEventListener("visibilitychange", visibilityChanged);
  resized.observe(element);
  ratioChanged();
  startBlinking();

  // At the end nothing of the page holds the program any more, so that it
  // goes with its memory.
  const stopListening = () => {
    program = null;
    stopBlinking();
    element.removeEventListener("keydown", keyDown);
    frame.removeEventListener("touchstart", touchStart);
    frame.removeEventListener("touchcancel", touchCancel);
    frame.removeEventListener("touchend", touchEnd);
    document.removeEventListener("visibilitychange", visibilityChanged);
    ratioQuery.removeEventListener("change", ratioChanged);
    resized.disconnect();
  };

  ReleaseScreenProgram({
    display,
    onAbort(reason) {
      stopListening();
      onAbort?.(reason);
    },
  }).catch(() => {});

  return {
    get status() {
      return status;
    },
    screen() {
      return { columns: COLUMNS, rows: ROWS, cells: cells.slice(), cursorRow, cursorColumn, changedAt };
    },
    say: display.say,
    dispose() {
      frame.remove();
      words.remove();
      if (gone) return;
      gone = true;
      program?.wake();
    },
  };
}
