// The Device of an ANSI/xterm-like terminal over a byte transport: the model
// drawn with the terminal's control sequences, keys decoded from its bytes
// into a bounded queue, held bytes expired into keys of their own in time.
#pragma once

#include <array>
#include <cstddef>

#include "console/ansi/byte_transport.h"
#include "console/ansi/key_decoder.h"
#include "console/ansi/terminal_output.h"
#include "console/device.h"
#include "console/key_queue.h"

namespace console {

class AnsiTerminal final : public Device, private OutputPieces {
 public:
  AnsiTerminal(ByteTransport& transport, TerminalTraits traits)
      : transport_(transport), output_(traits, this) {}

  std::uint8_t ShowClear(const TextScreen& screen) override;
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  std::uint8_t ShowAll(const TextScreen& screen) override;
  Microseconds Now() override { return transport_.Now(); }
  void Wait(std::optional<Microseconds> deadline, bool wake_on_key) override;
  DeviceEvents TakeEvents() override { return transport_.TakeEvents(); }
  std::optional<KeyCodes> TakeKey() override;
  void DiscardKeys() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override {
    transport_.Exit(status, report);
    __builtin_trap();
  }

 private:
  // Writes out what the output holds; 0 or the status of the first failure,
  // a piece's included.
  std::uint8_t Flush();
  // Writes out a piece of a long repaint.
  void Take(std::string_view piece) override;
  // Reads what the terminal has sent and decodes it into the key queue.
  void ReadKeys();
  void Queue(const DecodedKeys& keys);

  ByteTransport& transport_;
  TerminalOutput output_;
  // The first failure among the pieces written since the last Flush.
  std::uint8_t piece_status_ = 0;
  KeyDecoder decoder_;
  // When the last byte came from the terminal: held bytes wait for the rest
  // of their key until kSequenceTimeout after it, whatever wakes the wait.
  Microseconds last_byte_at_{};
  // Keys decoded and not yet taken.
  KeyQueue keys_;
};

}  // namespace console
