// The forms in which ANSI/xterm-like terminals send the keys that have no
// character: the key decoder reads this table, and the PC's codes come from
// the PC keyboard's table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/pc_keyboard.h"

namespace console::terminal_keys {

// The rows name the PC's keys and modifiers.
using namespace pc_keyboard;

// How a terminal opens a key's sequence.
enum class Introducer : std::uint8_t {
  kCsi,           // ESC [
  kSs3,           // ESC O
  kLinuxConsole,  // ESC [ [, the Linux console's F1 to F5
};

// One form in which terminals send a key without a character: the sequence's
// introducer, its leading number (0: none, or 1 before a modifier), its final
// byte, the key, and the modifiers the form stands for by itself. A numbered
// form is written with '~' and also ends in each of kNumberedKeyFinals.
struct TerminalKeyForm {
  std::string_view name;
  Introducer introducer;
  std::uint16_t number;
  char final;
  ExtendedKey key;
  Modifiers modifiers;
};

inline constexpr std::array kTerminalKeyForms = std::to_array<TerminalKeyForm>({
    {"cursor up", Introducer::kCsi, 0, 'A', kUp, kNoModifier},
    {"cursor down", Introducer::kCsi, 0, 'B', kDown, kNoModifier},
    {"cursor right", Introducer::kCsi, 0, 'C', kRight, kNoModifier},
    {"cursor left", Introducer::kCsi, 0, 'D', kLeft, kNoModifier},
    {"keypad 5 (xterm)", Introducer::kCsi, 0, 'E', kCentre, kNoModifier},
    {"end (xterm)", Introducer::kCsi, 0, 'F', kEnd, kNoModifier},
    {"keypad 5 (Linux console)", Introducer::kCsi, 0, 'G', kCentre, kNoModifier},
    {"home (xterm)", Introducer::kCsi, 0, 'H', kHome, kNoModifier},
    {"modified F1 (xterm)", Introducer::kCsi, 0, 'P', kF1, kNoModifier},
    {"modified F2 (xterm)", Introducer::kCsi, 0, 'Q', kF2, kNoModifier},
    {"modified F3 (xterm)", Introducer::kCsi, 0, 'R', kF3, kNoModifier},
    {"modified F4 (xterm)", Introducer::kCsi, 0, 'S', kF4, kNoModifier},
    {"back tab", Introducer::kCsi, 0, 'Z', kBackTab, kNoModifier},
    {"shift up (rxvt)", Introducer::kCsi, 0, 'a', kUp, kShift},
    {"shift down (rxvt)", Introducer::kCsi, 0, 'b', kDown, kShift},
    {"shift right (rxvt)", Introducer::kCsi, 0, 'c', kRight, kShift},
    {"shift left (rxvt)", Introducer::kCsi, 0, 'd', kLeft, kShift},
    {"application cursor up", Introducer::kSs3, 0, 'A', kUp, kNoModifier},
    {"application cursor down", Introducer::kSs3, 0, 'B', kDown, kNoModifier},
    {"application cursor right", Introducer::kSs3, 0, 'C', kRight, kNoModifier},
    {"application cursor left", Introducer::kSs3, 0, 'D', kLeft, kNoModifier},
    {"application keypad 5", Introducer::kSs3, 0, 'E', kCentre, kNoModifier},
    {"application end", Introducer::kSs3, 0, 'F', kEnd, kNoModifier},
    {"application home", Introducer::kSs3, 0, 'H', kHome, kNoModifier},
    {"F1", Introducer::kSs3, 0, 'P', kF1, kNoModifier},
    {"F2", Introducer::kSs3, 0, 'Q', kF2, kNoModifier},
    {"F3", Introducer::kSs3, 0, 'R', kF3, kNoModifier},
    {"F4", Introducer::kSs3, 0, 'S', kF4, kNoModifier},
    {"ctrl up (rxvt)", Introducer::kSs3, 0, 'a', kUp, kCtrl},
    {"ctrl down (rxvt)", Introducer::kSs3, 0, 'b', kDown, kCtrl},
    {"ctrl right (rxvt)", Introducer::kSs3, 0, 'c', kRight, kCtrl},
    {"ctrl left (rxvt)", Introducer::kSs3, 0, 'd', kLeft, kCtrl},
    {"F1 (Linux console)", Introducer::kLinuxConsole, 0, 'A', kF1, kNoModifier},
    {"F2 (Linux console)", Introducer::kLinuxConsole, 0, 'B', kF2, kNoModifier},
    {"F3 (Linux console)", Introducer::kLinuxConsole, 0, 'C', kF3, kNoModifier},
    {"F4 (Linux console)", Introducer::kLinuxConsole, 0, 'D', kF4, kNoModifier},
    {"F5 (Linux console)", Introducer::kLinuxConsole, 0, 'E', kF5, kNoModifier},
    {"home (find)", Introducer::kCsi, 1, '~', kHome, kNoModifier},
    {"insert", Introducer::kCsi, 2, '~', kInsert, kNoModifier},
    {"delete", Introducer::kCsi, 3, '~', kDelete, kNoModifier},
    {"end (select)", Introducer::kCsi, 4, '~', kEnd, kNoModifier},
    {"page up", Introducer::kCsi, 5, '~', kPageUp, kNoModifier},
    {"page down", Introducer::kCsi, 6, '~', kPageDown, kNoModifier},
    {"home (rxvt)", Introducer::kCsi, 7, '~', kHome, kNoModifier},
    {"end (rxvt)", Introducer::kCsi, 8, '~', kEnd, kNoModifier},
    {"F1 (vt220)", Introducer::kCsi, 11, '~', kF1, kNoModifier},
    {"F2 (vt220)", Introducer::kCsi, 12, '~', kF2, kNoModifier},
    {"F3 (vt220)", Introducer::kCsi, 13, '~', kF3, kNoModifier},
    {"F4 (vt220)", Introducer::kCsi, 14, '~', kF4, kNoModifier},
    {"F5", Introducer::kCsi, 15, '~', kF5, kNoModifier},
    {"F6", Introducer::kCsi, 17, '~', kF6, kNoModifier},
    {"F7", Introducer::kCsi, 18, '~', kF7, kNoModifier},
    {"F8", Introducer::kCsi, 19, '~', kF8, kNoModifier},
    {"F9", Introducer::kCsi, 20, '~', kF9, kNoModifier},
    {"F10", Introducer::kCsi, 21, '~', kF10, kNoModifier},
    {"F11", Introducer::kCsi, 23, '~', kF11, kNoModifier},
    {"F12", Introducer::kCsi, 24, '~', kF12, kNoModifier},
    // The Linux console and rxvt send Shift-F3 to Shift-F10 as F13 to F20
    // (their Shift-F1 and Shift-F2 are F11 and F12).
    {"F13: shift F3", Introducer::kCsi, 25, '~', kF3, kShift},
    {"F14: shift F4", Introducer::kCsi, 26, '~', kF4, kShift},
    {"F15: shift F5", Introducer::kCsi, 28, '~', kF5, kShift},
    {"F16: shift F6", Introducer::kCsi, 29, '~', kF6, kShift},
    {"F17: shift F7", Introducer::kCsi, 31, '~', kF7, kShift},
    {"F18: shift F8", Introducer::kCsi, 32, '~', kF8, kShift},
    {"F19: shift F9", Introducer::kCsi, 33, '~', kF9, kShift},
    {"F20: shift F10", Introducer::kCsi, 34, '~', kF10, kShift},
});

// The final bytes a numbered form ends in, and the modifiers each stands for.
struct NumberedKeyFinal {
  std::string_view name;
  char final;
  Modifiers modifiers;
};

inline constexpr std::array kNumberedKeyFinals = std::to_array<NumberedKeyFinal>({
    {"plain or with a modifier parameter", '~', kNoModifier},
    {"shift (rxvt)", '$', kShift},
    {"ctrl (rxvt)", '^', kCtrl},
    {"ctrl shift (rxvt)", '@', kCtrl | kShift},
});

}  // namespace console::terminal_keys
