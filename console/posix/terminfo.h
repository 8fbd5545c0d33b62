// What a terminal's terminfo description says of the one capability the
// output depends on: whether erasing fills cells with the current background.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace console {

// From a compiled terminfo entry (either of its two formats); nothing where
// the entry is not one.
std::optional<bool> BackgroundColourErase(std::span<const std::uint8_t> entry);

// From the system's terminfo database for this TERM; nothing where it has no
// description. Only the system's folders are read, and only a plain terminal
// name is looked up, so TERM cannot lead to another file.
std::optional<bool> TerminfoBackgroundColourErase(std::string_view term);

}  // namespace console
