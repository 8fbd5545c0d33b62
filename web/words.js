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
  // A screen reader hears a live region's lines only once the browser has
  // built the page's tree for it, which it does in a frame after the page's
  // load: lines written before (its program may be ready first) would come
  // as the region's first content, which is never read out. They wait for
  // the load, then for the frame after the next, and reach the log then.
  let held = [];
  const release = () => {
    for (const text of held) append(text);
    held = null;
  };
  const afterTwoFrames = () => requestAnimationFrame(() => requestAnimationFrame(release));
  if (document.readyState === "complete") afterTwoFrames();
  else window.addEventListener("load", afterTwoFrames, { once: true });
  return {
    say(text) {
      if (held) held.push(text);
      else append(text);
    },
    remove: () => words.remove(),
  };
}
