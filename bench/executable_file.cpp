/*
 * Reads the whole file into memory and follows the offsets in its ELF headers to the program
 * headers, sections and dynamic entries. Each structure is copied out through At, which yields
 * nothing past the end of the file. A bad file header ends the inspection; an unreadable entry
 * further on only leaves its facts out.
 */
#include "bench/executable_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

// A copy of the T at `offset` of the file, if the file holds one there.
template <typename T>
std::optional<T> At(const std::vector<char>& file, std::uint64_t offset) {
  // The first test keeps the subtraction from wrapping. A 64-byte header at offset 40 of a
  // 100-byte file is refused, as 60 bytes remain.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  // Copied because the offset may not be aligned for T.
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

}  // namespace

std::optional<ExecutableFacts> InspectExecutable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto header = At<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  ExecutableFacts facts;
  facts.size = file.size();
  for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto program = At<Elf64_Phdr>(file, header->e_phoff + i * header->e_phentsize);
    if (program && program->p_type == PT_INTERP) facts.has_interpreter = true;
  }
  const auto section = [&](std::uint64_t index) {
    return At<Elf64_Shdr>(file, header->e_shoff + index * header->e_shentsize);
  };
  for (std::uint64_t i = 0; i < header->e_shnum; ++i) {
    const auto dynamic = section(i);
    if (!dynamic) continue;
    if (dynamic->sh_type == SHT_SYMTAB) facts.has_symbol_table = true;
    if (dynamic->sh_type != SHT_DYNAMIC) continue;
    // A dynamic section's sh_link is the index of the string table that its DT_NEEDED offsets
    // point into.
    const auto strings = section(dynamic->sh_link);
    for (std::uint64_t offset = 0; offset + sizeof(Elf64_Dyn) <= dynamic->sh_size;
         offset += sizeof(Elf64_Dyn)) {
      const auto entry = At<Elf64_Dyn>(file, dynamic->sh_offset + offset);
      if (!entry || entry->d_tag == DT_NULL) break;
      if (entry->d_tag != DT_NEEDED || !strings) continue;
      const std::uint64_t name = strings->sh_offset + entry->d_un.d_val;
      if (name < file.size()) {
        // strnlen stops at the end of the file if the name has no terminator.
        facts.needed_libraries.emplace_back(file.data() + name, strnlen(file.data() + name, file.size() - name));
      }
    }
  }
  return facts;
}

}  // namespace bench
