// The release screen's page: an 80x25 terminal with the PC's colours, its
// font fitted to the window, and the show started in it. Another page can
// embed the show and read it through window.releaseScreen: `terminal` (the
// xterm.js Terminal) and `status` (null while the show runs, then its exit
// status).
"use strict";

// Whether a WebGL context is drawn by the processor rather than a graphics
// processor, by the name of the renderer it reports.
const drawnInSoftware = (gl) => {
  const names = gl.getExtension("WEBGL_debug_renderer_info");
  const renderer = String(gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
};

// Light grey: the PC's own start, and the show's first foreground.
const DEFAULT_FOREGROUND = "#aaaaaa";

// Blinks a canvas of one pixel as the PC's text mode blinks its cursor: lit
// for 8/70 s, clear for 8/70 s (8 frames each at 70 frames a second). Runs in
// the cursor's worker (its source is this function's); returns the function
// that takes the page's news: the cursor's colour, and whether the page is
// shown (the blink starts once the page is, and rests while it is hidden).
function blinkCursor(canvas, colour) {
  const pen = canvas.getContext("2d");
  let lit = true;
  let blinking = null;
  const draw = () => {
    pen.clearRect(0, 0, 1, 1);
    if (lit) {
      pen.fillStyle = colour;
      pen.fillRect(0, 0, 1, 1);
    }
  };
  const blink = (shown) => {
    clearInterval(blinking);
    blinking = shown ? setInterval(() => {
      lit = !lit;
      draw();
    }, 8000 / 70) : null;
  };
  draw();
  return (news) => {
    if (news.colour) colour = news.colour;
    if ("shown" in news) {
      lit = true;
      blink(news.shown);
    }
    draw();
  };
}

// The terminal is made once the PC's glyphs are loaded: it measures its
// cells by its font when it opens.
document.fonts.load('16px "PC Glyphs"').catch(() => []).then(() => {
  const columns = 80;
  const rows = 25;

  const terminal = new Terminal({
    cols: columns,
    rows: rows,
    // The PC's screen has no scrollback to scroll up into.
    scrollback: 0,
    fontFamily: '"PC Glyphs", "DejaVu Sans Mono", monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    // The block and line glyphs from the font too: the PC's differ from the
    // terminal's own (its upper half block is 8 rows of 16, the PC's 7).
    customGlyphs: false,
    // The page draws the blinking cursor itself (below): the terminal's own
    // would have the whole canvas drawn again at each blink.
    cursorBlink: false,
    cursorInactiveStyle: "none",
    // Light grey on black: the PC's own start, and the show's first colours.
    theme: { background: "#000000", foreground: DEFAULT_FOREGROUND, cursor: "rgba(0, 0, 0, 0)" },
  });
  const releaseScreen = { terminal, status: null };
  window.releaseScreen = releaseScreen;

  const screen = document.getElementById("screen");
  const statusLine = document.getElementById("status");
  const words = document.getElementById("words");
  const playAgain = document.getElementById("play-again");
  terminal.open(screen);
  // WebGL where a graphics processor draws it; where WebGL fails or is lost,
  // or the browser draws it in software, the DOM renderer: both draw the
  // font's whole-pixel glyphs, the block and line glyphs without seams.
  // Software WebGL (a browser's fallback without a graphics processor) takes
  // tens of milliseconds a frame for the terminal's glyphs and holds the
  // page's thread meanwhile, so lines of the show would come late.
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    terminal.loadAddon(webgl);
    // The add-on's canvas is the screen's one with a WebGL context (asking
    // a canvas for the kind of context it has gives that one).
    const gl = [...terminal.element.querySelectorAll(".xterm-screen canvas")]
      .map((canvas) => canvas.getContext("webgl2"))
      .find((context) => context);
    if (!gl || drawnInSoftware(gl)) webgl.dispose();
  } catch (error) {
    console.info("release screen: WebGL unavailable, drawing with the DOM renderer:", error);
  }

  const gridBox = () => terminal.element.querySelector(".xterm-screen").getBoundingClientRect();

  // The largest font size at which the whole grid fits the window above the
  // status line: whole multiples of the glyphs' 16 pixels where the window
  // allows. The layout viewport (the document element's client box) is the
  // measure, as a phone widens the window itself to what overflows it.
  const fitFont = () => {
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight - statusLine.offsetHeight * 2;
    const fits = (grid) => grid.width <= width && grid.height <= height;
    let grid = gridBox();
    if (grid.width === 0 || grid.height === 0) return;
    const scaled = terminal.options.fontSize * Math.min(width / grid.width, height / grid.height);
    let fontSize = scaled >= 16 ? 16 * Math.floor(scaled / 16) : Math.max(4, Math.floor(scaled * 2) / 2);
    for (;;) {
      if (fontSize !== terminal.options.fontSize) terminal.options.fontSize = fontSize;
      grid = gridBox();
      if (fits(grid) || fontSize <= 4) break;
      // The terminal rounds its cells to the screen's pixels: a size that
      // came out too large steps down until it fits.
      fontSize = fontSize > 16 && fontSize % 16 === 0 ? fontSize - 16 : Math.max(4, fontSize - 0.5);
    }
    // The grid starts on a whole screen pixel, so that each of the glyphs'
    // pixels covers whole screen pixels, without blur at its edges.
    screen.style.left = screen.style.top = "0px";
    grid = gridBox();
    const ratio = window.devicePixelRatio;
    const shift = (at) => Math.round(at * ratio) / ratio - at;
    screen.style.left = `${shift(grid.left)}px`;
    screen.style.top = `${shift(grid.top)}px`;
    showWords();
  };

  // The PC's cursor: an underline over the cell's two lines above the
  // bottom one, in the cell's foreground colour, blinking as the PC's text
  // mode blinks it: a canvas of one pixel over the terminal, blinked by a
  // worker of its own, whose frames the browser shows without the page's
  // thread or its compositor. Where the page cannot have such a worker, it
  // blinks the canvas itself.
  const cursor = document.createElement("canvas");
  cursor.className = "pc-cursor";
  cursor.width = cursor.height = 1;
  terminal.element.querySelector(".xterm-screen").appendChild(cursor);
  const tellCursor = (() => {
    let blinker = null;
    try {
      const source = `${blinkCursor}
        let tell;
        onmessage = ({ data }) => data.canvas ? (tell = blinkCursor(data.canvas, data.colour)) : tell(data);`;
      blinker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
      const canvas = cursor.transferControlToOffscreen();
      blinker.postMessage({ canvas, colour: DEFAULT_FOREGROUND }, [canvas]);
      return (news) => blinker.postMessage(news);
    } catch (error) {
      blinker?.terminate();
      return blinkCursor(cursor, DEFAULT_FOREGROUND);
    }
  })();
  const cursorShown = () => tellCursor({ shown: document.visibilityState === "visible" });
  document.addEventListener("visibilitychange", cursorShown);
  cursorShown();
  let cursorColour = DEFAULT_FOREGROUND;
  const placeCursor = () => {
    const grid = gridBox();
    const buffer = terminal.buffer.active;
    const cellWidth = grid.width / columns;
    const cellHeight = grid.height / rows;
    const cell = buffer.getLine(buffer.baseY + buffer.cursorY)?.getCell(buffer.cursorX);
    const colour = cell && cell.isFgRGB() ? "#" + cell.getFgColor().toString(16).padStart(6, "0") : DEFAULT_FOREGROUND;
    if (colour !== cursorColour) {
      cursorColour = colour;
      tellCursor({ colour });
    }
    const style = {
      left: `${buffer.cursorX * cellWidth}px`,
      top: `${(buffer.cursorY + 13 / 16) * cellHeight}px`,
      width: `${cellWidth}px`,
      height: `${cellHeight * 2 / 16}px`,
    };
    for (const [name, value] of Object.entries(style)) {
      if (cursor.style[name] !== value) cursor.style[name] = value;
    }
  };
  terminal.onCursorMove(placeCursor);
  terminal.onRender(placeCursor);

  // What the line under the screen says: how the show ended, or, while it
  // plays on a phone held upright, that turning it gives a bigger picture.
  let ending = "";
  const showWords = () => {
    const width = document.documentElement.clientWidth;
    const upright = document.documentElement.clientHeight > width;
    const narrow = width < columns * 8;
    const text = ending || (upright && narrow ? "Turn the phone on its side for a bigger picture." : "");
    if (words.textContent !== text) words.textContent = text;
  };
  fitFont();
  window.addEventListener("resize", fitFont);

  const focus = (event) => {
    // The play button takes its own click and keys.
    if (event.target === playAgain) return;
    if (document.activeElement !== terminal.textarea) terminal.focus();
  };
  document.addEventListener("click", focus);
  document.addEventListener("keydown", focus, true);
  terminal.focus();

  // A tap on the screen is a key press (Enter): on a touch screen the show's
  // "press a key" needs no on-screen keyboard. Cancelling the tap's end keeps
  // the browser from giving the terminal's text field the focus, which would
  // raise that keyboard; a touch that moves or takes more fingers stays the
  // browser's (scrolling, zooming). A tap outside the screen still gives the
  // terminal the keyboard.
  const taps = new Map();
  screen.addEventListener("touchstart", (event) => {
    for (const touch of event.changedTouches) taps.set(touch.identifier, [touch.clientX, touch.clientY]);
  }, { passive: true });
  screen.addEventListener("touchcancel", () => taps.clear());
  screen.addEventListener("touchend", (event) => {
    if (event.changedTouches.length !== 1 || event.touches.length !== 0) {
      taps.clear();
      return;
    }
    const touch = event.changedTouches[0];
    const start = taps.get(touch.identifier);
    taps.clear();
    if (!start || Math.hypot(touch.clientX - start[0], touch.clientY - start[1]) > 10) return;
    event.preventDefault();
    if (document.activeElement === terminal.textarea) terminal.blur();
    terminal.input("\r", true);
  });

  // The ends in the listener's words; the exit status and the program's
  // report stay in the line's data-status and title for scripts.
  const endings = {
    0: "The show is over.",
    255: "The show was stopped.",
    101: "The show stopped: it could no longer write to the screen.",
    1: "The show could not start: the page gave it no terminal.",
  };
  const onEnd = (status, report) => {
    releaseScreen.status = status;
    statusLine.dataset.status = String(status);
    statusLine.title = `exit status ${status}${report ? ": " + report : ""}`;
    ending = endings[status] ?? "The show ended early.";
    showWords();
    playAgain.hidden = false;
  };
  const play = () => {
    ReleaseScreen({
      terminal,
      onEnd,
      onAbort(reason) {
        statusLine.title = String(reason);
        ending = "The show cannot play here: its program did not load.";
        showWords();
      },
    }).catch(() => {});
  };
  // Again from the start, in a fresh program and a terminal as new.
  playAgain.addEventListener("click", () => {
    playAgain.hidden = true;
    ending = "";
    releaseScreen.status = null;
    delete statusLine.dataset.status;
    statusLine.removeAttribute("title");
    showWords();
    terminal.reset();
    terminal.focus();
    play();
  });
  play();
});
