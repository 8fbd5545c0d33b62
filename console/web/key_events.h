// The browser's key events (KeyboardEvent) as the PC's key codes. An event is
// given by its strings and flags, so that the mapping builds, and is tested,
// on any machine.
#pragma once

#include <optional>
#include <string_view>

#include "console/key_codes.h"

namespace console::web_keys {

// The fields of a KeyboardEvent that say which key it is.
struct KeyEvent {
  // The character the key types in the keyboard's layout ("a", "A", "é"), or
  // the key's name ("ArrowUp", "Enter", "Shift", "Dead").
  std::string_view key;
  // The key's place, named as on a US keyboard ("KeyA", "Digit1", "Numpad8").
  std::string_view code;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // AltGr held: the layout's third character on the key.
  bool alt_graph = false;
  // Command or the Windows key held: a shortcut of the browser or the system.
  bool meta = false;
};

// Ctrl-C (by the character the layout types, or the C key's place where the
// layout types no Latin letter there) and Ctrl-Break, which browsers report
// as the Pause key held with Ctrl, named "Cancel".
bool IsBreakKey(const KeyEvent& event);

// The PC's codes for a key event; none for the break key, a modifier or lock
// key alone, a dead key, a key with Command or the Windows key, and a key the
// PC lacks.
std::optional<KeyCodes> PcKeyCodes(const KeyEvent& event);

}  // namespace console::web_keys
