// CRC-32 with the reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF: the
// check value of the software image. Crc32 of "123456789" is 0xCBF43926.
#pragma once

#include <cstdint>
#include <span>

namespace payloadformat
{

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

} // namespace payloadformat
