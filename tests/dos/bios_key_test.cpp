// The keyboard BIOS's words through the console: each key gives the codes
// ReadKeyCode hands the show, the grey keys' E0h as 0 and their scan code.
#include "console/dos/bios_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/text_console.h"
#include "tests/fake_device.h"

namespace {

struct KeyCase {
  const char* name;
  std::uint16_t bios_word;  // AH scan code, AL character code
  std::vector<std::uint8_t> codes;
};

const KeyCase kKeyCases[] = {
    {"letter a", 0x1E61, {0x61}},
    {"Escape", 0x011B, {0x1B}},
    {"Ctrl-C, an ordinary key", 0x2E03, {0x03}},
    {"cursor up on the keypad", 0x4800, {0x00, 0x48}},
    {"grey cursor up", 0x48E0, {0x00, 0x48}},
    {"grey Delete", 0x53E0, {0x00, 0x53}},
    {"grey Enter", 0xE00D, {0x0D}},
    {"F12", 0x8600, {0x00, 0x86}},
    {"Alt with keypad 2 2 4 types character E0h", 0x00E0, {0xE0}},
    {"Alt with keypad 1 2 9 types character 81h", 0x0081, {0x81}},
};

TEST(BiosKeyTest, EachKeyGivesItsCodesThroughTheConsole) {
  for (const KeyCase& key : kKeyCases) {
    SCOPED_TRACE(key.name);
    fake::FakeDevice device;
    device.keys = {{console::dos::KeyCodesFromBios(key.bios_word), {}}};
    fake::OwnedScreen screen({80, 25}, console::kLightGreyOnBlack);
    console::TextConsole text_console(device, screen);
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < key.codes.size(); ++i) codes.push_back(text_console.ReadKeyCode());
    EXPECT_EQ(codes, key.codes);
    // The key is used up: nothing of it is left for the next read.
    EXPECT_TRUE(device.keys.empty());
  }
}

}  // namespace
