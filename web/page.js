// The release screen's page: the show (show.js) in the window, the line under
// it that tells how the show ended, and a button that plays it again. The
// show playing or last played is window.releaseScreen: its status (null while
// it plays, then its exit status), screen() and dispose().
"use strict";

(() => {
  const screen = document.getElementById("screen");
  const statusLine = document.getElementById("status");
  const words = document.getElementById("words");
  const playAgain = document.getElementById("play-again");

  // The ends in the listener's words; the exit status and the program's
  // report stay in the line's data-status and data-report, for scripts. A
  // screen reader hears the end after the show's last words, in the show's
  // own log (two regions' words would reach it in either order), so the
  // line under the screen is for the eye alone.
  const endings = {
    0: "The show is over.",
    255: "The show was stopped.",
    101: "The show stopped: it could no longer write to the screen.",
    1: "The show could not start: the page gave it no screen.",
  };
  let ending = "";
  let playing = false;

  // What the line under the screen says: how the show ended, or, while it
  // plays on a phone or tablet held upright, that turning it gives a bigger
  // picture (a desktop's window taller than wide does not turn).
  const turns = navigator.maxTouchPoints > 0 || matchMedia("(any-pointer: coarse)").matches;
  const showWords = () => {
    const width = document.documentElement.clientWidth;
    const upright = document.documentElement.clientHeight > width;
    const text = ending || (turns && upright && width < 640 ? "Turn the phone on its side for a bigger picture." : "");
    if (words.textContent !== text) words.textContent = text;
  };

  // The line sits right under the picture, wherever the show places it in
  // the room the screen gives it: placed again whenever the room or the
  // picture changes size, and whenever the show moves the picture (onto
  // whole pixels), which changes no size.
  const placeStatusLine = () => {
    const picture = screen.firstElementChild;
    if (!picture) return;
    statusLine.style.transform = `translateY(${picture.getBoundingClientRect().bottom -
      screen.getBoundingClientRect().bottom}px)`;
  };
  const pictureResized = new ResizeObserver(placeStatusLine);
  const pictureMoved = new MutationObserver(placeStatusLine);

  // The show takes the keyboard at its start only where the page is the
  // window's own: in another page's frame the keyboard stays where the
  // reader has it until they click, tap or tab into the show.
  const play = (takeKeyboard) => {
    playing = true;
    const show = ReleaseScreen(screen, {
      onEnd(status, report) {
        playing = false;
        statusLine.dataset.status = String(status);
        statusLine.dataset.report = report;
        ending = endings[status] ?? "The show ended early.";
        show.say(ending);
        showWords();
        playAgain.hidden = false;
      },
      onAbort() {
        playing = false;
        ending = "The show cannot play here: its program did not load.";
        show.say(ending);
        showWords();
      },
    });
    window.releaseScreen = show;
    if (takeKeyboard) screen.focus({ preventScroll: true });
    pictureResized.disconnect();
    pictureResized.observe(screen);
    pictureResized.observe(screen.firstElementChild);
    pictureMoved.disconnect();
    pictureMoved.observe(screen.firstElementChild, { attributeFilter: ["style"] });
  };

  // Again from the start, in a fresh program and a screen as new.
  playAgain.addEventListener("click", () => {
    window.releaseScreen.dispose();
    playAgain.hidden = true;
    ending = "";
    delete statusLine.dataset.status;
    delete statusLine.dataset.report;
    showWords();
    play(true);
  });

  // While the show plays, a click anywhere gives the screen the keyboard, and
  // so does a key typed elsewhere, which reaches the show too. Once it has
  // ended the keyboard is the page's: Tab reaches the button.
  document.addEventListener("click", (event) => {
    if (playing && event.target !== playAgain) screen.focus({ preventScroll: true });
  });
  document.addEventListener("keydown", (event) => {
    if (!playing || screen.contains(event.target)) return;
    screen.focus({ preventScroll: true });
    const again = new KeyboardEvent("keydown", {
      key: event.key,
      code: event.code,
      shiftKey: event.shiftKey,
      ctrlKey: event.ctrlKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      modifierAltGraph: event.getModifierState("AltGraph"),
      repeat: event.repeat,
      cancelable: true,
    });
    if (!screen.dispatchEvent(again)) event.preventDefault();
  }, true);

  window.addEventListener("resize", showWords);
  showWords();
  play(window.top === window);
})();
