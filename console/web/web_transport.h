// The byte transport of a web page's terminal (xterm.js): the show's bytes
// handed to the terminal, the keys it reports, the page's clock, and waits
// that give the page back its event loop until a key or the deadline comes.
#pragma once

#include "console/ansi/byte_transport.h"

namespace console {

class WebTransport final : public ByteTransport {
 public:
  // Takes the keys of the page's terminal from now on; false when the page
  // gave the program no terminal.
  bool Attach();

  std::uint8_t Write(std::string_view bytes, bool more_follows) override;
  std::size_t Read(std::span<std::uint8_t> bytes) override;
  Microseconds Now() override;
  bool WaitForInput(std::optional<Microseconds> deadline) override;
  // A break key pressed, a terminal disposed of (a repaint that fails), and
  // the time the page was hidden: the show waits there until it is shown.
  DeviceEvents TakeEvents() override;
  void DropInput() override;
  // Tells the page the status (and the report, if any) and leaves the
  // terminal as the show left it.
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;
};

}  // namespace console
