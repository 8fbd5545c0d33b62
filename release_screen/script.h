#pragma once

#include "console/console.h"

namespace release_screen {

// Runs the whole show on the console, from the first clear to the end of the
// program: title screen, key pause, message scene, key pause, wipe, credit.
// The console ends the program, so this does not return.
void RunShow(console::Console& console);

}  // namespace release_screen
