#pragma once

#include "console/console.h"

namespace console {

// The console of the machine the program runs on, set up and ready: the text
// grid, the screen as the working area, the cursor where it was and the start
// attribute. Where no console can be had it says why on the standard error
// and ends the program with status 1.
Console& SystemConsole();

}  // namespace console
