// The release screen's page: an 80x25 terminal with the PC's colours, its
// font fitted to the window, and the show started in it. Another page can
// embed the show and read it through window.releaseScreen: `terminal` (the
// xterm.js Terminal) and `status` (null while the show runs, then its exit
// status).
"use strict";

(() => {
  const columns = 80;
  const rows = 25;

  const terminal = new Terminal({
    cols: columns,
    rows: rows,
    // The PC's screen has no scrollback to scroll up into.
    scrollback: 0,
    fontFamily: '"DejaVu Sans Mono", "Cascadia Mono", Menlo, Consolas, monospace',
    fontSize: 20,
    cursorStyle: "underline",
    cursorBlink: true,
    // Light grey on black: the PC's own start, and the show's first colours.
    theme: { background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa" },
  });
  const releaseScreen = { terminal, status: null };
  window.releaseScreen = releaseScreen;

  const screen = document.getElementById("screen");
  const statusLine = document.getElementById("status");
  terminal.open(screen);
  // The WebGL renderer draws the block and line glyphs itself, without seams;
  // where WebGL fails or is lost, the DOM renderer takes over.
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    terminal.loadAddon(webgl);
  } catch (error) {
    console.info("release screen: WebGL unavailable, drawing with the DOM renderer:", error);
  }

  // The largest font size at which the grid fits the window, beside the status line.
  const fitFont = () => {
    const grid = terminal.element.querySelector(".xterm-screen").getBoundingClientRect();
    if (grid.width === 0 || grid.height === 0) return;
    const width = window.innerWidth;
    const height = window.innerHeight - statusLine.offsetHeight * 2;
    const scale = Math.min(width / grid.width, height / grid.height);
    const fontSize = Math.max(6, Math.floor(terminal.options.fontSize * scale));
    if (fontSize !== terminal.options.fontSize) terminal.options.fontSize = fontSize;
  };
  fitFont();
  window.addEventListener("resize", fitFont);

  const focus = () => {
    if (document.activeElement !== terminal.textarea) terminal.focus();
  };
  document.addEventListener("click", focus);
  document.addEventListener("keydown", focus, true);
  terminal.focus();

  ReleaseScreen({
    terminal,
    onEnd(status, report) {
      releaseScreen.status = status;
      const ending = status === 0 ? "The show is over" : "The show ended";
      statusLine.textContent = `${ending} (exit status ${status}).${report ? " " + report : ""}`;
    },
  });
})();
