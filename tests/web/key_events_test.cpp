// The browser's key events as the PC's key codes, in the forms browsers send
// them (KeyboardEvent's key and code, and its modifier flags).
#include "console/web/key_events.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/pc_keyboard.h"

namespace {

using console::KeyCodes;
using namespace console::web_keys;

// The modifier flags of one event. They are apart from the key's text: "a with caps lock" sends
// "A" with no flag set and still expects 'A'. The constants below name their flags in the order
// declared here, as designated initializers must, and leave the others false.
struct Held {
  bool shift = false, ctrl = false, alt = false, alt_graph = false, meta = false;
};
constexpr Held kNone{};
constexpr Held kShift{.shift = true};
constexpr Held kCtrl{.ctrl = true};
constexpr Held kAlt{.alt = true};
constexpr Held kCtrlShift{.shift = true, .ctrl = true};
// Alt outranks Ctrl when both are held without AltGr: F1 then gives 0x68, as with Alt alone, and c
// gives its Alt code 0x2E instead of the break key.
constexpr Held kCtrlAlt{.ctrl = true, .alt = true};
constexpr Held kAltShift{.shift = true, .alt = true};
constexpr Held kMeta{.meta = true};
// AltGr as browsers report it on Linux, and on Windows (with Ctrl and Alt).
constexpr Held kAltGr{.alt_graph = true};
// Differs from kCtrlAlt only in alt_graph, and that flag must decide: the character the layout
// typed is expected, such as '@' on KeyQ, not the Alt code of the place.
constexpr Held kAltGrOnWindows{.ctrl = true, .alt = true, .alt_graph = true};

// What a case expects: a key's codes, no key, or the break key.
struct Expected {
  // Empty when the event types nothing, which holds for the break key too.
  std::optional<KeyCodes> codes;
  bool break_key = false;
};
// A key that types: its code page 437 byte with scan code 0, so 'a' is {97, 0} and e acute, two
// bytes in UTF-8, is the single byte 0x82.
constexpr Expected Typed(std::uint8_t character) { return {KeyCodes{character, 0}}; }
// A key without a character: 0 first, then the code that tells it apart, so the up arrow is {0,
// 72}.
constexpr Expected Extended(std::uint8_t scan_code) { return {KeyCodes{0, scan_code}}; }
constexpr Expected kNoKey{};
// No codes beside the flag: Ctrl-C must not also arrive as the control code 0x03.
constexpr Expected kBreak{std::nullopt, true};

struct Case {
  std::string_view name;
  // What the layout types there, in UTF-8, or the browser's name for a key that types nothing.
  std::string_view key;
  // The key's place on the keyboard, whatever the layout; empty where the event names none.
  std::string_view code;
  Held held;
  Expected expected;
};

// Neighbouring rows mostly differ in one thing, to show which input decides. Ctrl follows the
// letter typed: j at KeyC gives 0x0A, for the tenth letter, and no break. Alt follows the place: a
// at KeyQ gives 0x10, not the 0x1E of KeyA. The Russian row's key is the Cyrillic letter that
// looks like a Latin c, so there the place makes the break key; typed anew as a Latin c, the row
// would no longer test that. Characters that code page 437 lacks give '?'.
constexpr auto kCases = std::to_array<Case>({
    {"a", "a", "KeyA", kNone, Typed('a')},
    {"shift a", "A", "KeyA", kShift, Typed('A')},
    {"a with caps lock", "A", "KeyA", kNone, Typed('A')},
    {"space", " ", "Space", kNone, Typed(' ')},
    {"enter", "Enter", "Enter", kNone, Typed('\r')},
    {"keypad enter", "Enter", "NumpadEnter", kNone, Typed('\r')},
    {"ctrl enter", "Enter", "Enter", kCtrl, Typed('\n')},
    {"ctrl keypad enter", "Enter", "NumpadEnter", kCtrl, Typed('\n')},
    {"escape", "Escape", "Escape", kNone, Typed(0x1B)},
    {"alt escape", "Escape", "Escape", kAlt, Extended(0x01)},
    {"backspace", "Backspace", "Backspace", kNone, Typed('\b')},
    {"ctrl backspace", "Backspace", "Backspace", kCtrl, Typed(0x7F)},
    {"tab", "Tab", "Tab", kNone, Typed('\t')},
    {"shift tab", "Tab", "Tab", kShift, Extended(0x0F)},
    {"ctrl tab", "Tab", "Tab", kCtrl, Extended(0x94)},
    {"up", "ArrowUp", "ArrowUp", kNone, Extended(0x48)},
    {"keypad 8, num lock off", "ArrowUp", "Numpad8", kNone, Extended(0x48)},
    {"keypad 8, num lock on", "8", "Numpad8", kNone, Typed('8')},
    {"keypad 5, num lock off", "Clear", "Numpad5", kNone, Extended(0x4C)},
    {"shift up", "ArrowUp", "ArrowUp", kShift, Extended(0x48)},
    {"ctrl up", "ArrowUp", "ArrowUp", kCtrl, Extended(0x8D)},
    {"alt up", "ArrowUp", "ArrowUp", kAlt, Extended(0x98)},
    {"keypad 5 with alt: the PC has none", "Clear", "Numpad5", kAlt, Extended(0x4C)},
    {"delete", "Delete", "Delete", kNone, Extended(0x53)},
    {"ctrl delete", "Delete", "Delete", kCtrl, Extended(0x93)},
    {"page down", "PageDown", "PageDown", kNone, Extended(0x51)},
    {"F1", "F1", "F1", kNone, Extended(0x3B)},
    {"shift F1", "F1", "F1", kShift, Extended(0x54)},
    {"ctrl F1", "F1", "F1", kCtrl, Extended(0x5E)},
    {"alt F1", "F1", "F1", kAlt, Extended(0x68)},
    {"ctrl alt F1: alt wins", "F1", "F1", kCtrlAlt, Extended(0x68)},
    {"F10", "F10", "F10", kNone, Extended(0x44)},
    {"F11", "F11", "F11", kNone, Extended(0x85)},
    {"shift F12", "F12", "F12", kShift, Extended(0x88)},
    {"alt 1", "1", "Digit1", kAlt, Extended(0x78)},
    {"alt =", "=", "Equal", kAlt, Extended(0x83)},
    {"alt a", "a", "KeyA", kAlt, Extended(0x1E)},
    {"alt shift a", "A", "KeyA", kAltShift, Extended(0x1E)},
    {"ctrl a", "a", "KeyA", kCtrl, Typed(0x01)},
    {"ctrl 2", "2", "Digit2", kCtrl, Extended(0x03)},
    {"ctrl 6", "^", "Digit6", kCtrlShift, Typed(0x1E)},
    {"ctrl 1: the PC has none", "1", "Digit1", kCtrl, Typed('1')},
    {"ctrl shift 1: the PC has none", "!", "Digit1", kCtrlShift, Typed('!')},
    {"alt c", "c", "KeyC", kAlt, Extended(0x2E)},
    {"ctrl alt c: no break key", "c", "KeyC", kCtrlAlt, Extended(0x2E)},
    {"AZERTY a, at the PC's q", "a", "KeyQ", kNone, Typed('a')},
    {"AZERTY alt a: the scan code of the place", "a", "KeyQ", kAlt, Extended(0x10)},
    {"AZERTY ctrl a: the letter's control code", "a", "KeyQ", kCtrl, Typed(0x01)},
    {"Dvorak ctrl j, at the PC's c", "j", "KeyC", kCtrl, Typed(0x0A)},
    {"AZERTY e acute, at the PC's 2", "é", "Digit2", kNone, Typed(0x82)},
    {"a dead key", "Dead", "BracketLeft", kNone, kNoKey},
    {"e acute after a dead key", "é", "KeyE", kNone, Typed(0x82)},
    {"altgr q on a German keyboard", "@", "KeyQ", kAltGr, Typed('@')},
    {"altgr q on a German keyboard under Windows", "@", "KeyQ", kAltGrOnWindows, Typed('@')},
    {"altgr c under Windows: no break key", "¢", "KeyC", kAltGrOnWindows, Typed(0x9B)},
    {"euro sign: not in code page 437", "€", "KeyE", kAltGr, Typed('?')},
    {"two characters from one key", "لا", "KeyB", kNone, Typed('?')},
    {"a character outside the Basic Multilingual Plane", "😀", "", kNone, Typed('?')},
    {"keypad /", "/", "NumpadDivide", kNone, Typed('/')},
    {"keypad *", "*", "NumpadMultiply", kNone, Typed('*')},
    {"the 102nd key", "<", "IntlBackslash", kNone, Typed('<')},
    {"shift alone", "Shift", "ShiftLeft", kShift, kNoKey},
    {"ctrl alone", "Control", "ControlLeft", kCtrl, kNoKey},
    {"alt alone", "Alt", "AltLeft", kAlt, kNoKey},
    {"altgr alone", "AltGraph", "AltRight", kAltGr, kNoKey},
    {"caps lock", "CapsLock", "CapsLock", kNone, kNoKey},
    {"num lock", "NumLock", "NumLock", kNone, kNoKey},
    {"windows key", "Meta", "MetaLeft", kMeta, kNoKey},
    {"command r: the browser's", "r", "KeyR", kMeta, kNoKey},
    {"pause", "Pause", "Pause", kNone, kNoKey},
    {"context menu", "ContextMenu", "ContextMenu", kNone, kNoKey},
    {"a key an input method takes", "Process", "KeyA", kNone, kNoKey},
    {"an unidentified key", "Unidentified", "", kNone, kNoKey},
    {"ctrl c: the break key", "c", "KeyC", kCtrl, kBreak},
    {"ctrl shift c: the break key", "C", "KeyC", kCtrlShift, kBreak},
    {"ctrl break", "Cancel", "Pause", kCtrl, kBreak},
    {"Dvorak ctrl c, at the PC's i", "c", "KeyI", kCtrl, kBreak},
    {"Russian ctrl c, at the PC's c", "с", "KeyC", kCtrl, kBreak},
});

KeyEvent EventOf(std::string_view key, std::string_view code, const Held& held) {
  // Filled by position: the five flags stand side by side, and two of them swapped would still
  // compile.
  return {key, code, held.shift, held.ctrl, held.alt, held.alt_graph, held.meta};
}

// Results are compared as text so that a failure can be read: the codes appear as decimal numbers,
// Extended(0x48) as "{0, 72}".
std::string Shown(const std::optional<KeyCodes>& codes, bool break_key) {
  // Comes first so that a break key which also gives codes gets a text of its own; no row expects
  // that text, so such an event fails.
  if (break_key) return codes ? "the break key and a key" : "the break key";
  // Must precede the line below, which reads the codes without checking that there are any.
  if (!codes) return "no key";
  return "{" + std::to_string(codes->character) + ", " + std::to_string(codes->scan_code) + "}";
}

TEST(KeyEvents, GiveThePcCodes) {
  for (const Case& c : kCases) {
    // Adds the row's name to a failure, as every row shares the one expectation below.
    SCOPED_TRACE(c.name);
    const KeyEvent event = EventOf(c.key, c.code, c.held);
    // Both functions get the same event, and their answers are judged together. EXPECT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(Shown(PcKeyCodes(event), IsBreakKey(event)),
              Shown(c.expected.codes, c.expected.break_key));
  }
}

// The places of the PC's typewriter keys as browsers name them, in the
// order of the PC's table.
constexpr auto kTypewriterPlaces = std::to_array<std::string_view>({
    "Escape",    "Digit1", "Digit2",       "Digit3",      "Digit4", "Digit5",    "Digit6",
    "Digit7",    "Digit8", "Digit9",       "Digit0",      "Minus",  "Equal",     "Backspace",
    "Tab",       "KeyQ",   "KeyW",         "KeyE",        "KeyR",   "KeyT",      "KeyY",
    "KeyU",      "KeyI",   "KeyO",         "KeyP",        "BracketLeft", "BracketRight", "Enter",
    "KeyA",      "KeyS",   "KeyD",         "KeyF",        "KeyG",   "KeyH",      "KeyJ",
    "KeyK",      "KeyL",   "Semicolon",    "Quote",       "Backquote", "Backslash", "KeyZ",
    "KeyX",      "KeyC",   "KeyV",         "KeyB",        "KeyN",   "KeyM",      "Comma",
    "Period",    "Slash",
});

// Every typewriter key is found by its place: with Alt it gives its own Alt
// code, whatever the layout types there.
TEST(KeyEvents, ReachEveryTypewriterKeyByItsPlace) {
  const auto& keys = console::pc_keyboard::kTypewriterKeys;
  // Has to stop the test, not just report: the loop indexes both tables with i and would read past
  // the end of a shorter kTypewriterPlaces. Equal sizes do not prove equal order; a place out of
  // order shows up as a wrong Alt code.
  ASSERT_EQ(kTypewriterPlaces.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i].name);
    // The Cyrillic letter is not in code page 437 and is the same for every key, so only the place
    // can tell the keys apart.
    const std::optional<KeyCodes> alt = PcKeyCodes(EventOf("ж", kTypewriterPlaces[i], kAlt));
    // Only the codes are compared, so both sides pass false for the break key. At i = 28 the place
    // is KeyA, for which the "alt a" row above expects 0x1E, shown as "{0, 30}".
    EXPECT_EQ(Shown(alt, false), Shown(keys[i].alt, false));
  }
}

}  // namespace
