#include "console/dos/dos_session.h"

extern "C" {
volatile std::uint8_t dos_break_requested;
}

namespace console::dos {

namespace {

constexpr std::uint8_t kBreakKeyVector = 0x1B;
constexpr std::uint8_t kCtrlCVector = 0x23;

// A handler in this program: a near function's offset in the program's segment.
FarPointer Handler(void (*function)()) {
  return {static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(function)),
          SegmentOfProgram()};
}

}  // namespace

void DosSession::Take() {
  // Checking off first: with it on, DOS would look for Ctrl-C in the
  // keyboard's queue at the calls below and could take a key typed ahead.
  break_checking_ = GetBreakChecking();
  SetBreakChecking(0);
  ctrl_c_vector_ = GetVector(kCtrlCVector);
  break_vector_ = GetVector(kBreakKeyVector);
  SetVector(kCtrlCVector, Handler(dos_ctrl_c_handler));
  SetVector(kBreakKeyVector, Handler(dos_break_handler));
  taken_ = true;
}

// The vectors while DOS's checking is still off, the checking last.
void DosSession::GiveBack() {
  if (!taken_) return;
  SetVector(kBreakKeyVector, break_vector_);
  SetVector(kCtrlCVector, ctrl_c_vector_);
  SetBreakChecking(break_checking_);
  taken_ = false;
}

}  // namespace console::dos
