// The 16 colours of the PC text palette and the colours a terminal is given
// for them in each of its colour modes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

struct PcColour {
  std::string_view name;
  std::uint8_t red, green, blue;
};

inline constexpr std::array<PcColour, 16> kPcPalette = {{
    {"black", 0x00, 0x00, 0x00},
    {"blue", 0x00, 0x00, 0xAA},
    {"green", 0x00, 0xAA, 0x00},
    {"cyan", 0x00, 0xAA, 0xAA},
    {"red", 0xAA, 0x00, 0x00},
    {"magenta", 0xAA, 0x00, 0xAA},
    {"brown", 0xAA, 0x55, 0x00},
    {"light grey", 0xAA, 0xAA, 0xAA},
    {"dark grey", 0x55, 0x55, 0x55},
    {"light blue", 0x55, 0x55, 0xFF},
    {"light green", 0x55, 0xFF, 0x55},
    {"light cyan", 0x55, 0xFF, 0xFF},
    {"light red", 0xFF, 0x55, 0x55},
    {"light magenta", 0xFF, 0x55, 0xFF},
    {"yellow", 0xFF, 0xFF, 0x55},
    {"white", 0xFF, 0xFF, 0xFF},
}};

// The terminal's standard colour (0-7, ANSI order: red is 1, blue 4) for the
// PC colour 0-7, whose order has blue as 1 and red as 4.
inline constexpr std::array<std::uint8_t, 8> kAnsiForPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The red, green and blue of an entry of the 256-colour palette from 16 on:
// the 6x6x6 cube, then the grey ramp.
constexpr std::array<std::uint8_t, 3> Palette256Rgb(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[static_cast<std::size_t>(cube / 36)],
          kLevels[static_cast<std::size_t>(cube / 6 % 6)],
          kLevels[static_cast<std::size_t>(cube % 6)]};
}

// The entry of the 256-colour palette nearest to each PC colour. Entries 0-15
// are left out: terminals let users change them.
inline constexpr std::array<std::uint8_t, 16> kPalette256ForPc = [] {
  std::array<std::uint8_t, 16> nearest{};
  for (std::size_t pc = 0; pc < kPcPalette.size(); ++pc) {
    int best_distance = 1 << 30;
    for (int index = 16; index < 256; ++index) {
      const auto rgb = Palette256Rgb(index);
      const int dr = rgb[0] - kPcPalette[pc].red;
      const int dg = rgb[1] - kPcPalette[pc].green;
      const int db = rgb[2] - kPcPalette[pc].blue;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        nearest[pc] = static_cast<std::uint8_t>(index);
      }
    }
  }
  return nearest;
}();

}  // namespace console
