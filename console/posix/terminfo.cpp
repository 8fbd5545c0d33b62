/*
 * Finds one yes-or-no capability in a compiled terminfo entry. The lookup by name refuses unfit
 * names, then tries each folder under two subfolder spellings and hands the first file that opens
 * to the parser. The parser checks the header and reads a single byte; an empty result means no
 * answer, not a no.
 */
#include "console/posix/terminfo.h"

#include <array>
#include <cstdio>
#include <string>

namespace console {

namespace {

constexpr std::uint16_t kLegacyMagic = 0432;   // 16-bit numbers
constexpr std::uint16_t kExtendedMagic = 01036;  // 32-bit numbers
constexpr std::size_t kHeaderSize = 12;
// The place of "bce" among the standard boolean capabilities.
constexpr std::size_t kBceIndex = 28;

constexpr std::array<std::string_view, 4> kDatabaseFolders = {
    "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"};

// Low byte first, whatever the machine: bytes 1a 01 give 0x011a, which is 0432. The caller ensures
// that offset + 1 lies inside the entry.
std::uint16_t Short(std::span<const std::uint8_t> entry, std::size_t offset) {
  return static_cast<std::uint16_t>(entry[offset] | (entry[offset + 1] << 8));
}

bool IsPlainName(std::string_view term) {
  if (term.empty() || term.size() > 128 || term.front() == '.') return false;
  for (const char c : term) {
    // Without the cast, bytes above 127 would be negative where char is signed, and refused here.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) <= ' ') return false;
  }
  return true;
}

}  // namespace

std::optional<bool> BackgroundColourErase(std::span<const std::uint8_t> entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const std::uint16_t magic = Short(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const std::size_t names_size = Short(entry, 2);
  const std::size_t boolean_count = Short(entry, 4);
  // A count of 28 ends at index 27: the entry is valid and lacks the capability.
  if (boolean_count <= kBceIndex) return false;
  // With 20 bytes of names, the flag is at 12 + 20 + 28 = 60.
  const std::size_t offset = kHeaderSize + names_size + kBceIndex;
  if (offset >= entry.size()) return std::nullopt;
  return entry[offset] == 1;
}

std::optional<bool> TerminfoBackgroundColourErase(std::string_view term) {
  if (!IsPlainName(term)) return std::nullopt;
  std::array<std::uint8_t, 4096> entry{};
  for (const std::string_view folder : kDatabaseFolders) {
    // Entries sit under their first letter, or its hexadecimal code on some systems.
    std::array<char, 3> hex{};
    // For "xterm" the subfolders tried are "x", then "78".
    std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned char>(term.front()));
    for (const std::string_view letter : {std::string_view(term.data(), 1), std::string_view(hex.data(), 2)}) {
      const std::string path = std::string(folder) + "/" + std::string(letter) + "/" + std::string(term);
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) continue;
      const std::size_t size = std::fread(entry.data(), 1, entry.size(), file);
      std::fclose(file);
      return BackgroundColourErase(std::span(entry.data(), size));
    }
  }
  return std::nullopt;
}

}  // namespace console
