// Readers of the Microsoft OS descriptors through which a unit publishes its device-interface
// class. They work on the bytes a unit returned; a unit is untrusted input, so every length
// field is checked against the bytes actually there and nothing outside them is read.
//
// Version 1.0: the string descriptor at index 0xEE ("MSFT100" and a vendor code), then the
// Extended Properties feature descriptor fetched with that vendor code.
// Version 2.0: a platform capability in the BOS descriptor (vendor code and set length), then the
// descriptor set fetched with that vendor code, holding registry-property feature descriptors.
//
// The property values wanted are "DeviceInterfaceGUID" (REG_SZ) and "DeviceInterfaceGUIDs"
// (REG_MULTI_SZ), names compared without regard to case. Both types are read the same way (a
// REG_SZ is a list of one), since units are known to mix them up. The values are returned as
// text; matching them against a GUID is the caller's business (GuidText.h).
#pragma once

#include "MsOsLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace msos
{

enum class Status
{
    Ok,
    TooShort,  // fewer bytes than the descriptor's own length field says, or than its header
    BadLength, // a length field inside the descriptor does not fit what contains it
    BadType,   // not the descriptor asked for (type, signature or index wrong)
};

const char* Describe(Status status);

// ---- version 1.0 ----

// The string descriptor at index 0xEE: bLength 18, type 3, "MSFT100" in UTF-16LE, the vendor
// code, a pad byte. Gives the vendor code.
Status ParseOsStringDescriptor(std::span<const uint8_t> bytes, uint8_t& vendorCode);

// The Extended Properties descriptor: a 10-byte header (dwLength, bcdVersion, wIndex 5, wCount),
// then wCount property sections. Appends every interface GUID value found to guids. Bytes past
// dwLength are ignored.
Status ParseExtendedProperties(std::span<const uint8_t> bytes, std::vector<std::string>& guids);

// ---- version 2.0 ----

inline constexpr uint16_t kMsOs20DescriptorIndex = 7;

// D8DD60DF-4589-4CC7-9CD2-659D9E648A9F as it appears on the wire (first three fields
// little-endian).
inline constexpr uint8_t kMsOs20PlatformUuid[16] = {0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
                                                    0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};

struct Platform
{
    uint32_t windowsVersion = 0;
    uint16_t setLength = 0; // total length of the descriptor set
    uint8_t vendorCode = 0;
    uint8_t altEnumCode = 0;
};

// Walks the BOS descriptor (header then device capabilities) and appends the descriptor set
// information of every MS OS 2.0 platform capability to platforms.
Status FindMsOs20Platforms(std::span<const uint8_t> bos, std::vector<Platform>& platforms);

struct ScopedGuid
{
    int firstInterface = -1; // the function's first interface, or -1 for the whole device
    std::string text;
};

// The descriptor set: its 10-byte header, then configuration and function subsets and feature
// descriptors. Appends every interface GUID value of a registry property, with the function it
// belongs to. Bytes past the set's wTotalLength are ignored.
Status ParseMsOs20Set(std::span<const uint8_t> set, std::vector<ScopedGuid>& guids);

} // namespace msos
