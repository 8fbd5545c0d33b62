// The exit statuses the program gives on every machine, beside 0 for a show
// that ran to its end and the 1 of a backend that finds no screen to set up.
// A failed line write's status is also the console's output status, and is
// named in its run-time error report.
//
// Freestanding, as the whole core.
#pragma once

#include <cstdint>

namespace console {

// A line write failed on the display: reads neither as success nor as a break.
inline constexpr std::uint8_t kWriteFailed = 101;
// The console went away: a terminal hung up, a Windows console that can no
// longer be read.
inline constexpr std::uint8_t kConsoleGone = 160;
// The break key ended the show.
inline constexpr std::uint8_t kBreakStatus = 255;

}  // namespace console
