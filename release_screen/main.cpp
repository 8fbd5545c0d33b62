// The release screen: the show, on the console of this machine. The console
// ends the program at the end of the show.
#include "console/system_console.h"
#include "release_screen/script.h"

int main() {
  release_screen::RunShow(console::SystemConsole());
  return 0;
}
