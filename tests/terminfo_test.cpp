// Reading background colour erase from terminfo, checked against infocmp.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/posix/terminfo.h"

namespace {

using console::BackgroundColourErase;
using console::TerminfoBackgroundColourErase;

// What ncurses' own infocmp says: whether the entry has "bce".
std::optional<bool> InfocmpSaysBce(const std::string& term) {
  // With -1 infocmp prints one capability per line, which the search for "bce" below depends on.
  // Its complaints about unknown terminals are discarded, as the exit status already tells.
  const std::string command = "infocmp -1 '" + term + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 4096> chunk{};
  while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
  // No answer is not the same as "no bce": a failing command, such as infocmp not knowing the
  // terminal, gives nullopt so that the caller can skip the name.
  if (pclose(pipe) != 0 || output.empty()) return std::nullopt;
  // Matching from the line start to the comma finds the whole capability, not the same letters
  // within another name or in the description.
  return output.find("\n\tbce,") != std::string::npos;
}

TEST(Terminfo, AgreesWithInfocmpOnInstalledTerminals) {
  int compared = 0;
  for (const char* term : {"xterm-256color", "xterm", "linux", "screen", "screen-256color",
                           "screen-bce", "tmux-256color", "vt100", "rxvt", "dumb"}) {
    SCOPED_TRACE(term);
    const std::optional<bool> expected = InfocmpSaysBce(term);
    if (!expected) continue;  // not in this machine's database
    EXPECT_EQ(TerminfoBackgroundColourErase(term), expected);
    ++compared;
  }
  // Names without an infocmp answer are skipped, so without this floor the test would pass with
  // nothing compared.
  EXPECT_GE(compared, 3) << "the basic entries (xterm, linux, screen) are always installed";
}

// An unusable name must give nullopt rather than false, which would claim that an entry was read
// and lacks bce.
TEST(Terminfo, LooksUpOnlyPlainTerminalNames) {
  for (const char* term : {"", "no-such-terminal", "../x/xterm", "x/../../x/xterm", "/lib/terminfo/x/xterm",
                           ".hidden", "xterm 256"}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(TerminfoBackgroundColourErase(term), std::nullopt);
  }
}

// A compiled entry: header, names, booleans (bce is the 29th).
std::vector<std::uint8_t> Entry(std::uint16_t magic, std::size_t booleans, bool bce) {
  const std::string names = "test|a test terminal";
  // Six little-endian 16-bit values, so 0432 (0x011A) is stored as 1A 01. The name size counts the
  // closing zero. Sizes get their low byte alone, so names and booleans must each stay below 256
  // bytes.
  const std::uint8_t header[] = {static_cast<std::uint8_t>(magic & 0xFF),
                                 static_cast<std::uint8_t>(magic >> 8),
                                 static_cast<std::uint8_t>(names.size() + 1), 0,
                                 static_cast<std::uint8_t>(booleans), 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> entry;
  for (const std::uint8_t byte : header) entry.push_back(byte);
  for (const char c : names) entry.push_back(static_cast<std::uint8_t>(c));
  entry.push_back(0);
  // Index 28 is the 29th boolean. With fewer than 29 the flag is never written, whatever bce says,
  // which the case with 20 booleans relies on.
  for (std::size_t i = 0; i < booleans; ++i) entry.push_back(i == 28 && bce ? 1 : 0);
  return entry;
}

TEST(Terminfo, ReadsBothEntryFormatsAndRejectsOthers) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> entry;
    std::optional<bool> expected;
  };
  // The full entry has 12 + 21 + 38 = 71 bytes. Without the last 10, booleans 0 to 27 remain, so
  // the header promises a bce byte that is just past the end.
  std::vector<std::uint8_t> truncated = Entry(0432, 38, true);
  truncated.resize(truncated.size() - 10);
  const Case cases[] = {
      {"16-bit numbers, bce", Entry(0432, 38, true), true},
      {"32-bit numbers, bce", Entry(01036, 38, true), true},
      {"without bce", Entry(01036, 38, false), false},
      {"too few booleans to have it", Entry(0432, 20, true), false},
      {"cut off before the booleans", truncated, std::nullopt},
      {"not an entry", Entry(0x1234, 38, true), std::nullopt},
      {"shorter than a header", {0x1E, 0x02, 0x01}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BackgroundColourErase(c.entry), c.expected);
  }
}

}  // namespace
