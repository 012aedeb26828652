// The display unit's commands: codes and the places of their fields. Offsets count from the
// start of the packet (so parameters sit at 12..31); every field is little-endian.
#pragma once

#include <cstdint>

enum : uint16_t
{
    kCmdIdentify = 2,
    kCmdCommand3 = 3,
    kCmdCommand4 = 4,
    kCmdMemory = 5,
    kCmdFileInfo = 6,
    kCmdSamples = 7,
};

// Identify reply.
inline constexpr uint32_t kIdentifyMachineTypeOffset = 12;
inline constexpr uint32_t kIdentifyVersionOffset = 16;
inline constexpr uint32_t kIdentifyBootFlagOffset = 20;

// Command 4: two values out, one back.
inline constexpr uint32_t kCommand4FirstOffset = 12;
inline constexpr uint32_t kCommand4SecondOffset = 16;
inline constexpr uint32_t kCommand4AnswerOffset = 12;

// Memory transfer request (DataLength at 8 is the byte count of a write, 0 for a read).
inline constexpr uint32_t kMemoryAddressOffset = 12;
inline constexpr uint32_t kMemoryLengthOffset = 16;
inline constexpr uint32_t kMemoryOption1Offset = 20;
inline constexpr uint32_t kMemoryOption2Offset = 22;
inline constexpr uint32_t kMemorySelectorOffset = 24;
inline constexpr uint32_t kMemoryModeOffset = 26;
// Write reply: the bytes the unit reports written. Read reply: offset 12 echoes the address.
inline constexpr uint32_t kMemoryWrittenOffset = 16;

inline constexpr uint16_t kMemoryModeWrite = 0;
inline constexpr uint16_t kMemoryModeRead = 1;
inline constexpr uint16_t kMemoryModePreWrite = 2; // a write to kMemoryPreWriteAddress
inline constexpr uint32_t kMemoryPreWriteAddress = 0xFFFFFFFF;
inline constexpr uint16_t kMemoryOption2 = 1;
inline constexpr uint16_t kMemoryReadOption1 = 8;

// File list: request the first index wanted; reply the count in this page, the total, and
// 16-byte entries behind the header (the first 32-bit word of an entry is its identifier).
inline constexpr uint32_t kFileInfoFirstIndexOffset = 12;
inline constexpr uint32_t kFileInfoCountOffset = 16;
inline constexpr uint32_t kFileInfoTotalOffset = 20;
inline constexpr uint32_t kFileInfoEntrySize = 16;

// Sample data: request the channel number (0, 1 or 2); reply DataLength bytes of samples.
inline constexpr uint32_t kSamplesChannelOffset = 12;
inline constexpr uint32_t kSampleChannels = 3;
