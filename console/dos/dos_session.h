// What the DOS console takes from DOS for the time of the show, and gives
// back on every way out: the break key's interrupt (1Bh), DOS's Ctrl-C
// handler (23h) and DOS's break checking.
#pragma once

#include <cstdint>

#include "console/dos/bios.h"

extern "C" {
// Set by the break key's handler; the console takes it.
extern volatile std::uint8_t dos_break_requested;
void dos_break_handler();
void dos_ctrl_c_handler();
}

namespace console::dos {

class DosSession {
 public:
  void Take();
  void GiveBack();

 private:
  FarPointer break_vector_;
  FarPointer ctrl_c_vector_;
  std::uint8_t break_checking_ = 0;
  bool taken_ = false;
};

}  // namespace console::dos
