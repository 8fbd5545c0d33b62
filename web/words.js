// The words: for screen readers, a log of the words of each line the program
// writes, in the order written. It sits just before the show's element, not
// in it: a reader reads a loaded page on from the focus, the element, and
// would read again the words it has just been given as they came.
function ScreenWords(element) {
  const words = document.createElement("div");
  words.setAttribute("role", "log");
  words.style.cssText = "position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);" +
    " white-space: nowrap;";
  element.before(words);
  const append = (text) => {
    const line = document.createElement("p");
    line.textContent = text;
    words.append(line);
  };
  // A screen reader starts its reading of a page afresh once the page has
  // loaded, and drops what a live region gave it before: the lines written
  // while the page still loads (its program may be ready first) wait for the
  // load, and reach the log in a task after it.
  let held = document.readyState === "complete" ? null : [];
  if (held) {
    window.addEventListener("load", () => setTimeout(() => {
      for (const text of held) append(text);
      held = null;
    }), { once: true });
  }
  return {
    say(text) {
      if (held) held.push(text);
      else append(text);
    },
    remove: () => words.remove(),
  };
}
