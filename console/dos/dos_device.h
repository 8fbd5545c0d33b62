// The PC's own screen, keyboard and clock under DOS, as the console core's
// device: the model's cells are copied to the colour text screen at B800h,
// keys come from the keyboard BIOS, pauses are the BIOS's waits.
#pragma once

#include <cstdint>

#include "console/device.h"
#include "console/dos/dos_session.h"
#include "console/dos/pc_clock.h"

namespace console::dos {

class DosDevice final : public Device {
 public:
  // key_function: the keyboard BIOS's read, 00h or, with an enhanced
  // keyboard, 10h, which also hands out the grey keys.
  DosDevice(DosSession& session, std::uint8_t key_function)
      : session_(session), key_function_(key_function) {}

  std::uint8_t ShowClear(const TextScreen& screen) override;
  std::uint8_t ShowLine(const TextScreen& screen, const LineWritten& line) override;
  std::uint8_t ShowAll(const TextScreen& screen) override;
  Microseconds Now() override { return clock_.Now(); }
  void Wait(std::optional<Microseconds> deadline, bool wake_on_key) override;
  DeviceEvents TakeEvents() override;
  std::optional<KeyCodes> TakeKey() override;
  void DiscardKeys() override;
  [[noreturn]] void Exit(std::uint8_t status, std::string_view report) override;

 private:
  DosSession& session_;
  std::uint8_t key_function_;
  PcClock clock_;
};

}  // namespace console::dos
