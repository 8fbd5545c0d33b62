#include "console/windows/vt_display.h"

namespace console {

namespace {

// Scrolled-in rows and cleared screens are written cell by cell: a console
// whose buffer is taller than its window does not erase the rows it scrolls
// into view.
constexpr TerminalTraits kConsoleTraits{ColourMode::kTrueColour, false};

}  // namespace

VtDisplay::VtDisplay(HANDLE output) : output_(output), encoder_(kConsoleTraits) {
  // As the encoder's buffer: a full repaint never allocates.
  text_.reserve(1 << 16);
}

std::uint8_t VtDisplay::ShowClear(const TextScreen& screen) {
  encoder_.Clear(screen);
  return Flush();
}

std::uint8_t VtDisplay::ShowLine(const TextScreen& screen, const LineWritten& line) {
  encoder_.Line(screen, line);
  return Flush();
}

std::uint8_t VtDisplay::ShowAll(const TextScreen& screen) {
  encoder_.Repaint(screen);
  return Flush();
}

std::uint8_t VtDisplay::Flush() {
  const std::string_view bytes = encoder_.bytes();
  bool written = true;
  if (!bytes.empty()) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
    text_.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text_.data(), length);
    for (std::size_t done = 0; written && done < text_.size();) {
      DWORD count = 0;
      written = WriteConsoleW(output_, text_.data() + done, static_cast<DWORD>(text_.size() - done),
                              &count, nullptr) != 0 &&
                count > 0;
      done += count;
    }
  }
  encoder_.Drain();
  return written ? 0 : kWriteFailed;
}

}  // namespace console
