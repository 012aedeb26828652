// The 32-byte header in front of every packet, in either direction. All fields little-endian.
//
//   offset  width  field
//    0       2     Signature   "QM" in a request; not examined in a reply
//    2       2     Command     the command code; a reply repeats its request's code
//    4       4     Sequence    the request's number; not examined in a reply
//    8       4     DataLength  data bytes behind the header
//   12      20     parameters  per command (DeviceCommands.h), zero where a command sets nothing
//   32       …     data        DataLength bytes
#pragma once

#include <cstdint>

inline constexpr uint32_t PACKET_BUFFER_SIZE = 15360;
inline constexpr uint32_t PACKET_HEADER_SIZE = 32;
// The most data one packet carries.
inline constexpr uint32_t PACKET_DATA_CAPACITY = PACKET_BUFFER_SIZE - PACKET_HEADER_SIZE;

inline constexpr uint32_t kSignatureOffset = 0;
inline constexpr uint32_t kCommandOffset = 2;
inline constexpr uint32_t kSequenceOffset = 4;
inline constexpr uint32_t kDataLengthOffset = 8;
inline constexpr uint32_t kParametersOffset = 12;
inline constexpr uint32_t kParametersSize = PACKET_HEADER_SIZE - kParametersOffset;

inline constexpr uint8_t kRequestSignature[2] = {'Q', 'M'};

struct PacketHeader
{
    uint8_t Signature[2] = {0, 0};
    uint16_t Command = 0;
    uint32_t Sequence = 0;
    uint32_t DataLength = 0;
    uint8_t Parameters[kParametersSize] = {};

    // Reads the header from the first PACKET_HEADER_SIZE bytes at bytes.
    static PacketHeader Read(const uint8_t* bytes);

    // Writes the header into the first PACKET_HEADER_SIZE bytes at bytes.
    void Write(uint8_t* bytes) const;
};
