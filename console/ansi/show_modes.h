// The bytes that put an ANSI/xterm-like terminal in the show's own modes and
// take it out again, and the control sequences they share with the drawing
// (terminal_output.cpp): each sequence is written once, here.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace console {

inline constexpr std::string_view kBeginSynchronizedUpdate = "\x1b[?2026h";
inline constexpr std::string_view kEndSynchronizedUpdate = "\x1b[?2026l";
// A reset on its own: some terminals (mlterm) ignore a whole change that
// combines the reset with a 24-bit colour.
inline constexpr std::string_view kResetPen = "\x1b[0m";
inline constexpr std::string_view kLineWrapOff = "\x1b[?7l";
inline constexpr std::string_view kLineWrapOn = "\x1b[?7h";
// Ends a control sequence cut short (CAN).
inline constexpr std::string_view kCancelSequence = "\x18";

// A few sequences in a row, joined when compiled.
class JoinedSequences {
 public:
  constexpr JoinedSequences(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
      for (const char byte : part) bytes_[size_++] = byte;
    }
  }
  constexpr operator std::string_view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 32> bytes_{};
  std::size_t size_ = 0;
};

// Lines are cut at the right edge, never wrapped.
inline constexpr std::string_view kEnterShowModes = kLineWrapOff;
// Undoes the show's own: lines wrap again, default colours.
inline constexpr JoinedSequences kLeaveShowModes{kLineWrapOn, kResetPen};
// The same after output that may have stopped anywhere: a control sequence
// cut short is ended and a synchronized update ended first.
inline constexpr JoinedSequences kSettleAndLeaveShowModes{kCancelSequence, kEndSynchronizedUpdate,
                                                          kLineWrapOn, kResetPen};

}  // namespace console
