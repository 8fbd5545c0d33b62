// The words: for screen readers, beside the picture that shows them, a log
// of the words of each line the program writes, in the order written.
function ScreenWords(frame) {
  const words = document.createElement("div");
  words.setAttribute("role", "log");
  words.style.cssText = "position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);" +
    " white-space: nowrap;";
  frame.append(words);
  return {
    say(text) {
      const line = document.createElement("p");
      line.textContent = text;
      words.append(line);
    },
  };
}
