// The bridge: the whole contract between the program (release_screen.js, made
// by ReleaseScreenProgram) and the page, both ways. The program reaches the
// page only through the calls of `page` below (and the browser's clock,
// performance.now(), and its console), each made by one function of
// console/web/web_device.cpp; the page reaches the program only through the
// press(event) the program hands it. Each side keeps its own state: the
// page's is here (whether it has done with the screen, its visibility and
// the time it was hidden, the program's wait), the program's in the program
// (its queue of keys, the break key).
//
// The program's calls of the page:
//   attach(press)       the program starts: press(event) hands it a key event
//                       and says whether the show takes it
//   show(cells, cursorRow, cursorColumn, scrolled)
//                       the screen: cells a Uint8Array of 80x25x2 bytes (the
//                       code page 437 byte, then the attribute, row by row),
//                       moved up a row first if scrolled; whether the page
//                       still shows the screen
//   say(text)           a line of words, for screen readers
//   hasNews()           whether something is there for the program without
//                       a wait: the page hidden, or done with the screen
//   wait(deadline)      a promise, settled on news, a key the show takes, or
//                       the deadline (performance.now()'s; negative: none)
//   hidden()            whether the page is hidden while it shows the screen
//   untilShown()        a promise, settled once the page is shown again or
//                       has done with the screen
//   takeStopped()       the milliseconds the page was hidden since the last call
//   takeGone()          whether the page has done with the screen since the
//                       last call
//   end(status, report) the show has ended: nothing of the page holds the
//                       program afterwards, so that it goes with its memory
function ProgramBridge() {
  let press = null;
  // Ends the program's wait, or its wait until the page is shown.
  let wake = null;
  let shown = null;
  let gone = false;
  let goneTold = false;
  let hiddenSince = null;
  let stoppedFor = 0;
  let show = null;

  const visibilityChanged = () => {
    if (document.visibilityState === "hidden") {
      if (hiddenSince === null) hiddenSince = performance.now();
      wake?.();
    } else if (hiddenSince !== null) {
      stoppedFor += performance.now() - hiddenSince;
      hiddenSince = null;
      shown?.();
    }
    show?.visibilityChanged(hiddenSince === null);
  };
  document.addEventListener("visibilitychange", visibilityChanged);
  visibilityChanged();
  const stop = () => {
    document.removeEventListener("visibilitychange", visibilityChanged);
    press = wake = shown = null;
  };

  const page = {
    attach(programPress) {
      press = programPress;
    },
    show(cells, cursorRow, cursorColumn, scrolled) {
      if (gone || !show.isShown()) {
        gone = true;
        return false;
      }
      show.draw(cells, cursorRow, cursorColumn, scrolled);
      return true;
    },
    say(text) {
      if (!gone) show.say(text);
    },
    hasNews: () => page.hidden() || (gone && !goneTold),
    // A browser may fire a timer late by an eighth of its delay, to share a
    // wake-up with another timer of the page (Firefox does, with the cursor's
    // blink), or a fraction of a millisecond early; one set again from a
    // timer waits 4 ms at least; and a short one may come a few milliseconds
    // late behind the browser's other work (WebKitGTK's 5 ms timers, up to
    // 4 ms late). So each timer is set for seven eighths of the time left and
    // to end 5 ms before the deadline at the latest, and those last
    // milliseconds are waited here, on the page's thread: given back, they
    // went now and then to the browser's own work of 5 to 13 ms (Firefox's
    // most often) that the line then waited behind; with timers alone (one
    // to the deadline, or a last one of 8 ms) up to one line in twelve came
    // more than 5 ms late in Firefox and WebKitGTK. Keys and the page's news
    // that come meanwhile are taken just after.
    wait: (deadline) => new Promise((resolve) => {
      let timer;
      wake = () => {
        clearTimeout(timer);
        wake = null;
        resolve();
      };
      if (deadline < 0) return;
      const lastMilliseconds = 5;
      const timeUp = () => {
        if (!wake) return;
        const left = deadline - performance.now();
        if (left > lastMilliseconds) {
          timer = setTimeout(timeUp, Math.min(left * 7 / 8, left - lastMilliseconds));
          return;
        }
        while (performance.now() < deadline) {}
        wake();
      };
      timeUp();
    }),
    hidden: () => hiddenSince !== null && !gone,
    untilShown: () => new Promise((resolve) => {
      if (!page.hidden()) {
        resolve();
        return;
      }
      shown = () => {
        shown = null;
        resolve();
      };
    }),
    takeStopped() {
      const stopped = stoppedFor;
      stoppedFor = 0;
      return stopped;
    },
    takeGone() {
      if (!gone || goneTold) return false;
      goneTold = true;
      return true;
    },
    end(status, report) {
      stop();
      show.ended(status, report);
    },
  };

  return {
    // Starts the program on the show's side of the page: isShown() whether
    // its element is still in the page, draw(cells, cursorRow, cursorColumn,
    // scrolled), say(text), visibilityChanged(shown), ended(status, report)
    // and aborted(reason), the program could not load.
    start(showSide) {
      show = showSide;
      show.visibilityChanged(hiddenSince === null);
      ReleaseScreenProgram({
        page,
        onAbort(reason) {
          stop();
          show.aborted(reason);
        },
      }).catch(() => {});
    },
    // A key event for the program; whether the show takes it.
    press(event) {
      const taken = press?.(event) ?? false;
      if (taken) wake?.();
      return taken;
    },
    // The page has done with the screen: the program's next write fails,
    // whatever it waits for.
    done() {
      if (gone) return;
      gone = true;
      wake?.();
      shown?.();
    },
    get gone() {
      return gone;
    },
  };
}
