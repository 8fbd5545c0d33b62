// The show as the model plays it, with no terminal: the lines it writes, when
// each paced line is due, and the fewest bytes a terminal needs to show each
// part of it. The benchmark measures the real program against this.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

// The show falls into three parts at its two key pauses.
inline constexpr std::size_t kKeyPauses = 2;
inline constexpr std::size_t kParts = kKeyPauses + 1;

// The terminal's size for the benchmark: the screen the show was made for.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct ModelLine {
  std::size_t part;  // the keys taken before the line was written
  // When the line is due, counted from the key that started its part.
  std::chrono::nanoseconds due;
  bool paced;  // a pause follows the line
};

struct ShowModel {
  std::vector<ModelLine> lines;  // in the order written; each ends in "\r\n"
  // Per part: its text in UTF-8, its line ends, its clears and one colour
  // change per change of attribute, and nothing else.
  std::array<std::size_t, kParts> lower_bound_bytes{};
  int exit_status = -1;

  // How many line ends the terminal has received when the show waits at each key pause.
  std::array<std::size_t, kKeyPauses> LinesBeforeKeyPauses() const;
};

// Runs the show's script on the text console over a recording terminal with
// a fake clock and a key ready at every key pause.
ShowModel PlayShowOnModel();


}  // namespace bench
