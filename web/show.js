// The release screen's show in an element of a page: the program
// (release_screen.js) plays it on the PC's 80x25 colour text screen, which
// the picture draws (picture.js) with the cursor over it (cursor.js); just
// before the element the words for screen readers (words.js); the keys and
// taps (keys.js) and the program (bridge.js) reached through the bridge.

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
  const frame = document.createElement("div");
  frame.style.cssText = "position: relative; flex: none; touch-action: manipulation;";
  const picture = ScreenPicture(element, frame);
  const cursor = ScreenCursor(frame, picture);
  element.append(frame);
  const words = ScreenWords(element);
  if (element.tabIndex < 0) element.tabIndex = 0;
  let changedAt = performance.now();
  let status = null;

  const bridge = ProgramBridge();
  const keys = ScreenKeys(element, frame, bridge.press);
  const fit = () => {
    picture.fit();
    cursor.place();
  };
  const resized = new ResizeObserver(() => {
    if (element.isConnected) {
      fit();
    } else {
      // The element left the page: the show can no longer be seen.
      words.remove();
      bridge.done();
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
  resized.observe(element);
  ratioChanged();
  // At the end nothing of the page holds the program any more, so that it
  // goes with its memory.
  const stop = () => {
    cursor.stop();
    keys.stop();
    ratioQuery.removeEventListener("change", ratioChanged);
    resized.disconnect();
  };

  bridge.start({
    isShown: () => element.isConnected,
    draw(cells, cursorRow, cursorColumn, scrolled) {
      if (!picture.show(cells, cursorRow, cursorColumn, scrolled)) return;
      cursor.place();
      changedAt = performance.now();
    },
    say: words.say,
    visibilityChanged: cursor.start,
    ended(endStatus, report) {
      status = endStatus;
      stop();
      onEnd?.(endStatus, report);
    },
    aborted(reason) {
      stop();
      onAbort?.(reason);
    },
  });

  return {
    get status() {
      return status;
    },
    screen() {
      return { columns: COLUMNS, rows: ROWS, cells: picture.cells(), cursorRow: picture.cursorRow,
               cursorColumn: picture.cursorColumn, changedAt };
    },
    say: words.say,
    dispose() {
      frame.remove();
      words.remove();
      bridge.done();
    },
  };
}
