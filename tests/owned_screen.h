// A text-screen model with cells of its own, for tests and tools on the host:
// it can be copied, so that a test can keep the screen as it was at a moment.
#pragma once

#include <vector>

#include "console/text_screen.h"

namespace fake {

// Holds the cells before the model that uses them is built.
struct CellStorage {
  std::vector<console::Cell> cells;
};

class OwnedScreen : private CellStorage, public console::TextScreen {
 public:
  // A model of this size that can grow to `largest`.
  OwnedScreen(console::Size size, console::Attribute attribute, console::Size largest)
      : CellStorage{std::vector<console::Cell>(Area(largest))},
        TextScreen(cells, largest, size, attribute) {}
  OwnedScreen(console::Size size, console::Attribute attribute)
      : OwnedScreen(size, attribute, size) {}
  // A copy of another model as it is now, that can grow to `largest`.
  OwnedScreen(const TextScreen& other, console::Size largest)
      : CellStorage{std::vector<console::Cell>(Area(largest))},
        TextScreen(cells, largest, other.size(), other.attribute()) {
    // Line writes put the cursor on its row (the model's cursor is always at
    // a row's start); an empty one writes no cell. Then the cells, which the
    // model keeps row after row, as wide as the screen.
    for (int row = 0; row < other.cursor().row; ++row) WriteLine("");
    for (int row = 0; row < height(); ++row) {
      for (int column = 0; column < width(); ++column) {
        cells[static_cast<std::size_t>(row * width() + column)] = other.at(row, column);
      }
    }
  }
  explicit OwnedScreen(const TextScreen& other) : OwnedScreen(other, other.size()) {}
  OwnedScreen(const OwnedScreen& other) : OwnedScreen(static_cast<const TextScreen&>(other)) {}
  OwnedScreen& operator=(const OwnedScreen&) = delete;

 private:
  static std::size_t Area(console::Size size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  }
};

}  // namespace fake
