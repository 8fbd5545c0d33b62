// The release screen: the show, on the console of this machine.
#include "console/system_console.h"
#include "release_screen/script.h"

int main() { release_screen::RunShow(console::SystemConsole()); }
