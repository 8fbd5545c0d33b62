// The text console as the show sees it: six operations on an 80x25 colour text
// screen, the output status, and the ways the program ends.
//
// This header must compile freestanding (no exceptions, no RTTI, no heap, no
// iostreams), so that consoles for other machines can sit behind it.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// A text for the screen: code page 437 bytes, shown one byte per cell.
using ScreenText = std::string_view;

// A colour of the PC text palette: 0 to 15 as a foreground, 0 to 7 as a background.
using Colour = std::uint8_t;

// Where in the show a line was written; named in the run-time error report.
struct Place {
  std::string_view scene;
  int line;  // 1 for the scene's first line write
};

// The screen, the cursor, the current attribute and the keyboard of a text
// console. Every cell it writes, clears or scrolls in takes the current
// attribute. A break request (the break key) is acted on at the end of the next
// WriteLine or ReadKeyCode: queued keys are discarded, "^C" and a line end are
// written, and the program ends with status 255.
class Console {
 public:
  // Every cell becomes a space in the current attribute; the cursor goes home.
  virtual void ClearScreen() = 0;
  // Attribute := (attribute AND 0x70) OR colour: blink off, background kept.
  virtual void SetForeground(Colour colour) = 0;
  // Attribute := (attribute AND 0x8F) OR colour * 16: foreground and blink kept.
  virtual void SetBackground(Colour colour) = 0;
  // The text from the cursor onwards, then the line end (scrolling up at the
  // last row), reaching the display together.
  virtual void WriteLine(ScreenText text) = 0;
  // Waits; keys pressed meanwhile stay queued.
  virtual void Pause(std::uint16_t milliseconds) = 0;
  // Waits for a key and takes one code: its character, or 0 and at the next
  // call its scan code for a key without a character. After a failed write
  // to the display it waits no longer and gives 0.
  virtual std::uint8_t ReadKeyCode() = 0;

  // 0 while every line write has reached the display, else the error number of
  // the write that failed.
  virtual std::uint8_t OutputStatus() const = 0;

  // Ends the program with this exit status, leaving the screen as it is.
  [[noreturn]] virtual void EndProgram(std::uint8_t status) = 0;
  // Ends the program after a failed line write: reports "Runtime error NNN at
  // PLACE." on the standard output and exits with status NNN.
  [[noreturn]] virtual void EndWithRuntimeError(std::uint8_t status, Place place) = 0;

 protected:
  ~Console() = default;
};

}  // namespace console
