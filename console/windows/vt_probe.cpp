#include "console/windows/vt_probe.h"

namespace console {

namespace {

// Cursor forward by three: four characters that move the cursor three cells.
constexpr std::u16string_view kProbe = u"\x1b[3C";
constexpr int kProbeMove = 3;

}  // namespace

bool ProcessesVtSequences(ProbedOutput& output) {
  const std::optional<Position> before = output.Cursor();
  if (!before || !output.Write(kProbe)) return false;
  const std::optional<Position> after = output.Cursor();
  return after && *after == Position{before->row, before->column + kProbeMove};
}

}  // namespace console
