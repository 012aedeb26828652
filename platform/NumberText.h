// Numbers as people type them on a command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A 32-bit number in decimal or, with 0x, hexadecimal; nothing before or after it.
std::optional<uint32_t> ParseWord(std::string_view text);
