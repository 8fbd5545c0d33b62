// The bytes that make an ANSI/xterm-like terminal show the text-screen model.
// No I/O here: each call appends to a buffer that the caller writes out whole;
// only a long repaint hands its bytes on in pieces as it goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_screen.h"

namespace console {

enum class ColourMode { kStandard16, kPalette256, kTrueColour };

// What a terminal can do that changes how the model is drawn on it.
struct TerminalTraits {
  ColourMode colours = ColourMode::kStandard16;
  // Erasing and scrolling fill cells with the current background colour.
  bool background_colour_erase = true;
};

// The colour mode of a terminal as its environment describes it: a list of
// "NAME=value" strings ending with a null pointer, as a POSIX program's.
ColourMode ColourModeFor(const char* const* environment);

// Takes the pieces of a long repaint, each ending between two cells, so that
// the buffer stays small on a large screen.
class OutputPieces {
 public:
  virtual void Take(std::string_view piece) = 0;

 protected:
  ~OutputPieces() = default;
};

class TerminalOutput {
 public:
  // A repaint hands its bytes to `pieces` whenever the buffer holds this many.
  static constexpr std::size_t kPieceSize = 16 * 1024;

  // Without `pieces` a repaint stays whole in the buffer.
  explicit TerminalOutput(TerminalTraits traits, OutputPieces* pieces = nullptr);

  // The model was just cleared.
  void Clear(const TextScreen& screen);
  // The model just had this line written; the terminal's cursor is where the
  // model's was before it.
  void Line(const TextScreen& screen, const LineWritten& line);
  // Every cell and the cursor, whatever the terminal shows now.
  void Repaint(const TextScreen& screen);

  std::string_view bytes() const { return buffer_; }
  void Drain() { buffer_.clear(); }

 private:
  void Pen(Attribute attribute);
  void ColourCode(int sgr_base, int pc_colour);
  void Glyph(std::uint8_t character);
  void Number(int value);
  void BlankRow(const TextScreen& screen);

  TerminalTraits traits_;
  OutputPieces* pieces_;
  std::string buffer_;
  // The terminal's current colours, unknown until first set.
  std::optional<Attribute> pen_;
};

}  // namespace console
