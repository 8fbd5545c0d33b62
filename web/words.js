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
  return {
    say(text) {
      const line = document.createElement("p");
      line.textContent = text;
      words.append(line);
    },
    remove: () => words.remove(),
  };
}
