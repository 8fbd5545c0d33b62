#include "release_screen/script.h"

#include <cstdint>
#include <string_view>

#include "release_screen/texts.h"

namespace release_screen {

namespace {

using console::Console;
using console::ScreenText;
using namespace texts;

// The show's own state: the two pause settings, the last key, and the scene
// and line that a failed write is reported at.
class Show {
 public:
  explicit Show(Console& console) : console_(console) {}

  void Run();

 private:
  void Scene(std::string_view name) {
    scene_ = name;
    line_ = 0;
  }
  // Every line write is followed by a test of the output status.
  void Line(ScreenText text) {
    console_.WriteLine(text);
    ++line_;
    if (const std::uint8_t status = console_.OutputStatus(); status != 0) {
      console_.EndWithRuntimeError(status, {scene_, line_});
    }
  }
  void BlankLine() { Line(T17); }
  void PacedLine(ScreenText text) {
    Line(text);
    console_.Pause(static_cast<std::uint16_t>(line_pause_));
  }
  // Any key, also one that arrives in two codes, is one press.
  void KeyPause() {
    BlankLine();
    console_.SetForeground(0);
    console_.SetBackground(0);
    BlankLine();
    last_key_ = console_.ReadKeyCode();
    if (last_key_ == 0) last_key_ = console_.ReadKeyCode();
  }

  Console& console_;
  std::int32_t line_pause_ = 0;    // milliseconds after each paced line
  std::int32_t scroll_pause_ = 0;  // milliseconds after each line of the wipe
  std::uint8_t last_key_ = 0;
  std::string_view scene_;
  int line_ = 0;
};

void Show::Run() {
  console_.ClearScreen();
  line_pause_ = 70;
  scroll_pause_ = 50;

  Scene("title screen");
  console_.SetForeground(14);
  console_.SetBackground(0);
  Line(T01);
  Line(T02);
  Line(T02);
  console_.SetForeground(9);
  Line(T03);
  console_.SetBackground(5);
  Line(T04);
  console_.SetBackground(1);
  Line(T05);
  Line(T06);
  Line(T07);
  Line(T08);
  Line(T09);
  Line(T10);
  Line(T11);
  Line(T12);
  Line(T13);
  Line(T14);
  Line(T15);
  console_.SetBackground(5);
  Line(T16);
  console_.SetForeground(0);
  console_.SetBackground(0);
  BlankLine();
  BlankLine();

  Scene("first key pause");
  KeyPause();

  Scene("message scene");
  console_.SetForeground(14);
  PacedLine(T18);
  PacedLine(T19);
  PacedLine(T20);
  PacedLine(T21);
  PacedLine(T22);
  PacedLine(T23);
  PacedLine(T24);
  PacedLine(T17);
  PacedLine(T17);
  PacedLine(T25);
  PacedLine(T26);
  PacedLine(T27);
  PacedLine(T28);
  PacedLine(T17);
  PacedLine(T17);
  PacedLine(T29);
  PacedLine(T30);
  PacedLine(T31);
  PacedLine(T17);

  Scene("second key pause");
  KeyPause();

  // The attribute is black on black since the key pause: the screen scrolls
  // away into empty rows.
  Scene("wipe");
  for (int row = 0; row < 25; ++row) {
    BlankLine();
    console_.Pause(static_cast<std::uint16_t>(scroll_pause_));
  }

  Scene("credit");
  console_.SetForeground(7);
  console_.ClearScreen();
  Line(T32);
  console_.EndProgram(0);
}

}  // namespace

void RunShow(Console& console) { Show(console).Run(); }

}  // namespace release_screen
