// Whether a console acts on VT sequences, found by what it does with one: a
// console can say it processes them and still show them as text.
#pragma once

#include <optional>
#include <string_view>

#include "console/text_screen.h"

namespace console {

// The console output the probe writes to and reads the cursor of.
class ProbedOutput {
 public:
  virtual bool Write(std::u16string_view text) = 0;
  virtual std::optional<Position> Cursor() = 0;

 protected:
  ~ProbedOutput() = default;
};

// Writes a cursor-forward sequence at the cursor, which must have room for
// its four characters on its row. A console that acts on it moves the cursor
// by its count; one that shows it moves it by its length, one that drops it
// not at all.
bool ProcessesVtSequences(ProbedOutput& output);

}  // namespace console
