#include "console/ansi/ansi_terminal.h"

namespace console {

namespace {

// Bytes read from the terminal at a time: the key queue holds every key they
// can make.
constexpr std::size_t kReadSize = 32;

}  // namespace

std::uint8_t AnsiTerminal::ShowClear(const TextScreen& screen) {
  output_.Clear(screen);
  return Flush();
}

std::uint8_t AnsiTerminal::ShowLine(const TextScreen& screen, const LineWritten& line) {
  output_.Line(screen, line);
  return Flush();
}

std::uint8_t AnsiTerminal::ShowAll(const TextScreen& screen) {
  output_.Repaint(screen);
  return Flush();
}

std::uint8_t AnsiTerminal::Flush() {
  const std::uint8_t status = transport_.Write(output_.bytes(), false);
  output_.Drain();
  const std::uint8_t first = piece_status_ != 0 ? piece_status_ : status;
  piece_status_ = 0;
  return first;
}

void AnsiTerminal::Take(std::string_view piece) {
  // After a failure the rest of the repaint has nowhere to go.
  if (piece_status_ == 0) piece_status_ = transport_.Write(piece, true);
}

void AnsiTerminal::Wait(std::optional<Microseconds> deadline, bool wake_on_key) {
  for (;;) {
    if (wake_on_key && !keys_.empty()) return;
    // Held bytes become keys of their own when nothing follows them in time.
    std::optional<Microseconds> limit = deadline;
    if (decoder_.Pending()) {
      const Microseconds expiry = last_byte_at_ + KeyDecoder::kSequenceTimeout;
      if (Now() >= expiry) {
        Queue(decoder_.Expire());
        continue;
      }
      if (!limit || expiry < *limit) limit = expiry;
    }
    if (transport_.WaitForInput(limit)) {
      ReadKeys();
      continue;
    }
    // The expiry goes round again; the deadline or an event is the caller's.
    if (limit != deadline && Now() >= *limit) continue;
    return;
  }
}

std::optional<KeyCodes> AnsiTerminal::TakeKey() {
  return keys_.Pop();
}

void AnsiTerminal::ReadKeys() {
  std::array<std::uint8_t, kReadSize> bytes{};
  const std::size_t count = transport_.Read(bytes);
  if (count > 0) last_byte_at_ = Now();
  for (std::size_t i = 0; i < count; ++i) Queue(decoder_.Feed(bytes[i]));
}

void AnsiTerminal::Queue(const DecodedKeys& keys) {
  for (std::size_t i = 0; i < keys.count; ++i) keys_.Push(keys.keys[i]);
}

void AnsiTerminal::DiscardKeys() {
  transport_.DropInput();
  keys_.Clear();
  decoder_ = KeyDecoder{};
}

}  // namespace console
