// The picture: the PC's 80x25 colour text screen drawn from its cells as the
// PC's adapter draws its screen memory, each cell its 8x16 glyph (PC_GLYPHS)
// in the cell's two colours (PC_PALETTE), on a canvas fitted to its room.

const COLUMNS = 80;
const ROWS = 25;
const GLYPH_WIDTH = 8;
const GLYPH_HEIGHT = 16;
const WIDTH = COLUMNS * GLYPH_WIDTH;
const HEIGHT = ROWS * GLYPH_HEIGHT;

const glyphs = Uint8Array.from(atob(PC_GLYPHS), (character) => character.charCodeAt(0));
// Whether each glyph has no dots: such a cell shows its background alone.
const dotless = Uint8Array.from({ length: 256 }, (_, character) =>
  glyphs.subarray(character * GLYPH_HEIGHT, (character + 1) * GLYPH_HEIGHT).every((bits) => !bits));
// The colours as whole pixels of an image's bytes (red, green, blue, alpha).
const colours = PC_PALETTE.map((colour) => {
  const rgba = new Uint8Array([...[1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)), 255]);
  return new Uint32Array(rgba.buffer)[0];
});

// The picture in the frame, at the largest size that fits the element's box,
// and the screen it shows: its cells and cursor.
function ScreenPicture(element, frame) {
  const picture = document.createElement("canvas");
  picture.width = WIDTH;
  picture.height = HEIGHT;
  picture.setAttribute("aria-hidden", "true");
  // Each of the PC's pixels a block of whole screen pixels, never smoothed.
  picture.style.cssText = "display: block; width: 100%; height: 100%; image-rendering: crisp-edges;" +
    " image-rendering: pixelated;";
  frame.append(picture);

  // The screen as the page shows it: its cells and cursor.
  const cells = new Uint8Array(COLUMNS * ROWS * 2);
  for (let index = 0; index < cells.length; index += 2) cells.set([0x20, 0x07], index);
  let cursorRow = 0;
  let cursorColumn = 0;

  // Where each of the PC's pixels is a whole number of screen pixels, the
  // canvas holds the PC's 640x400 and the browser enlarges it without
  // smoothing; else the canvas holds the screen's pixels, each showing the
  // PC's pixel it falls in, so that each of the PC's pixels is a block of one
  // colour, all of one size or one more, the same in every browser.
  // columnStarts and rowStarts hold the canvas's first column of each of the
  // PC's columns of pixels and its first row of each of its rows (and the
  // canvas's size after the last).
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
    columnStarts = pixelStarts(WIDTH, width);
    rowStarts = pixelStarts(HEIGHT, height);
    rowsAlike = rowStarts.every((start, row) => row < GLYPH_HEIGHT ||
                                start - rowStarts[GLYPH_HEIGHT] === rowStarts[row - GLYPH_HEIGHT]);
    for (let row = 0; row < ROWS; ++row) {
      for (let column = 0; column < COLUMNS; ++column) drawCell(row, column);
    }
    showRows(0, ROWS - 1);
  };

  // The picture at the largest size that fits the element (fit.js), its
  // edges on screen pixels: placed where the element's layout puts it, then
  // moved to its own place.
  const fit = () => {
    const place = pictureFit(element.getBoundingClientRect(), window.devicePixelRatio);
    frame.style.width = `${place.cssWidth}px`;
    frame.style.height = `${place.cssHeight}px`;
    canvasScale = place.scale;
    if (!image || place.canvasWidth !== image.width || place.canvasHeight !== image.height) {
      drawAll(place.canvasWidth, place.canvasHeight);
    }
    frame.style.left = frame.style.top = "0px";
    const at = frame.getBoundingClientRect();
    frame.style.left = `${place.left - at.left}px`;
    frame.style.top = `${place.top - at.top}px`;
  };

  return {
    fit,
    get cursorRow() {
      return cursorRow;
    },
    get cursorColumn() {
      return cursorColumn;
    },
    // A copy of the cells: the code page 437 byte, then the attribute, row by row.
    cells: () => cells.slice(),
    // The cursor cell's foreground colour.
    cursorColour: () => PC_PALETTE[cells[(cursorRow * COLUMNS + cursorColumn) * 2 + 1] & 0x0f],
    // The screen pixels of the PC's pixels from (left, top), width x height of
    // them, as a box in the page's pixels; null before the picture is drawn.
    box(left, top, width, height) {
      if (!image) return null;
      const at = (start) => (start * canvasScale) / window.devicePixelRatio;
      return {
        left: at(columnStarts[left]),
        top: at(rowStarts[top]),
        width: at(columnStarts[left + width] - columnStarts[left]),
        height: at(rowStarts[top + height] - rowStarts[top]),
      };
    },
    // Shows the program's cells (the screen first moved up a row if
    // scrolled) and cursor; whether the cells or the cursor changed.
    show(shown, row, column, scrolled) {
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
      return cellsChanged || cursorMoved;
    },
  };
}
