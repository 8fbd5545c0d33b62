// The largest grid the POSIX console's model takes; a larger terminal shows
// it at its top left.
#pragma once

#include "console/text_screen.h"

namespace console {

// More than a full 8K screen holds in the PC's own 8x16 font (960x270); and
// only 1 MiB of cells, so that the program's peak memory stays under 2 MiB
// even there (a repaint is written out in pieces, never held whole).
inline constexpr Size kLargestGrid{1024, 512};

}  // namespace console
