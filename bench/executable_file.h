// What an executable file needs to run, read from its ELF headers: whether a
// dynamic loader and shared libraries come into it, and whether it is stripped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ExecutableFacts {
  std::uintmax_t size = 0;
  bool has_interpreter = false;  // a PT_INTERP header names a dynamic loader
  std::vector<std::string> needed_libraries;  // DT_NEEDED entries
  bool has_symbol_table = false;  // not stripped
};

// Nothing when the file cannot be read or is not a 64-bit ELF file.
std::optional<ExecutableFacts> InspectExecutable(const std::string& path);

}  // namespace bench
