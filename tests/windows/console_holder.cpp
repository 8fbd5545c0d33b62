// Holds a console for a test to attach to: started without a window, it gets
// a console of its own, signals the event handle given as its argument and
// waits until it is ended.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The console stays while the test types Ctrl-C.
  SetConsoleCtrlHandler(nullptr, TRUE);
  SetEvent(
      reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10))));
  Sleep(INFINITE);
  return 0;
}
