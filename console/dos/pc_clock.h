// The PC's clock to the microsecond: the BIOS's tick count (18.2 ticks a
// second, counted by the timer interrupt) and, within a tick, the count of
// the timer chip's channel 0, read without reprogramming it.
#pragma once

#include <cstdint>

#include "console/microseconds.h"

namespace console::dos {

class PcClock {
 public:
  // Monotonic, also across midnight, when the BIOS starts its count again.
  Microseconds Now();

 private:
  std::uint32_t last_ticks_ = 0;
  std::uint32_t days_ = 0;
  Microseconds last_{};
};

}  // namespace console::dos
