// Microsoft OS 2.0 descriptors: the platform capability in the BOS and the descriptor set.
#include "ByteOrder.h"
#include "MsOsDescriptors.h"
#include "MsOsProperty.h"

#include <cstring>

namespace msos
{

// Hops from capability to capability by their own length bytes. Platforms found before a malformed
// capability stay in the output even though an error is returned.
Status FindMsOs20Platforms(std::span<const uint8_t> bos, std::vector<Platform>& platforms)
{
    static constexpr uint8_t kBosType = 0x0F;
    static constexpr uint8_t kCapabilityType = 0x10;
    static constexpr uint8_t kPlatformCapability = 0x05;
    static constexpr size_t kBosHeaderSize = 5;
    // bLength, bDescriptorType, bDevCapabilityType, bReserved, the 16-byte UUID.
    static constexpr size_t kPlatformFixed = 20;
    static constexpr size_t kSetInfoSize = 8;

    if (bos.size() < kBosHeaderSize)
    {
        return Status::TooShort;
    }
    if (bos[1] != kBosType)
    {
        return Status::BadType;
    }
    const size_t headerLength = bos[0];
    const size_t totalLength = LoadLe16(bos.data() + 2);
    // The header may be longer than five bytes; the walk starts wherever it says it ends.
    if (headerLength < kBosHeaderSize || totalLength < headerLength)
    {
        return Status::BadLength;
    }
    if (totalLength > bos.size())
    {
        return Status::TooShort;
    }

    size_t pos = headerLength;
    while (pos < totalLength)
    {
        // Three bytes are needed to read the length, the type and the capability type.
        if (totalLength - pos < 3)
        {
            return Status::BadLength;
        }
        const uint8_t* cap = bos.data() + pos;
        const size_t capLength = cap[0];
        // The minimum of 3 also guarantees progress: a zero length would leave pos in place and
        // loop forever.
        if (capLength < 3 || capLength > totalLength - pos)
        {
            return Status::BadLength;
        }
        // The length test must precede memcmp, which reads bytes 4 to 19 of the capability.
        if (cap[1] == kCapabilityType && cap[2] == kPlatformCapability &&
            capLength >= kPlatformFixed &&
            std::memcmp(cap + 4, kMsOs20PlatformUuid, sizeof kMsOs20PlatformUuid) == 0)
        {
            // One 8-byte record per Windows version the unit describes.
            for (size_t at = kPlatformFixed; capLength - at >= kSetInfoSize; at += kSetInfoSize)
            {
                // Records start at offset 20, so a 28-byte capability holds one and a 36-byte
                // capability two. A tail shorter than 8 bytes is ignored.
                Platform platform;
                platform.windowsVersion = LoadLe32(cap + at);
                platform.setLength = LoadLe16(cap + at + 4);
                platform.vendorCode = cap[at + 6];
                platform.altEnumCode = cap[at + 7];
                platforms.push_back(platform);
            }
        }
        pos += capLength;
    }
    return Status::Ok;
}

// Reads the nested set as one flat sequence. A subset header advances the walk by its own 8 bytes
// only, so the descriptors inside it are visited by the same loop, and function with functionEnd
// remembers which subset they fall in. GUIDs appended before an error remain in guids.
Status ParseMsOs20Set(std::span<const uint8_t> set, std::vector<ScopedGuid>& guids)
{
    static constexpr uint16_t kSetHeader = 0;
    static constexpr uint16_t kConfigurationSubset = 1;
    static constexpr uint16_t kFunctionSubset = 2;
    static constexpr uint16_t kRegistryProperty = 4;
    static constexpr size_t kSetHeaderSize = 10;
    static constexpr size_t kSubsetHeaderSize = 8;
    // wLength, wDescriptorType, wPropertyDataType, wPropertyNameLength, then wPropertyDataLength
    // after the name.
    static constexpr size_t kPropertyFixed = 10;

    if (set.size() < kSetHeaderSize)
    {
        return Status::TooShort;
    }
    if (LoadLe16(set.data()) != kSetHeaderSize || LoadLe16(set.data() + 2) != kSetHeader)
    {
        return Status::BadType;
    }
    const size_t totalLength = LoadLe16(set.data() + 8);
    if (totalLength < kSetHeaderSize)
    {
        return Status::BadLength;
    }
    if (totalLength > set.size())
    {
        return Status::TooShort;
    }

    // While function is -1, a property found belongs to the whole device.
    int function = -1;
    size_t functionEnd = 0;
    size_t pos = kSetHeaderSize;
    while (pos < totalLength)
    {
        // The scope closes by position, since no descriptor marks a subset's end. A function
        // subset at 10 with length 140 covers bytes 10 to 149, so a descriptor at 150 is back to
        // -1.
        if (pos >= functionEnd)
        {
            function = -1;
        }
        if (totalLength - pos < 4)
        {
            return Status::BadLength;
        }
        const uint8_t* d = set.data() + pos;
        const size_t length = LoadLe16(d);
        const uint16_t type = LoadLe16(d + 2);
        // The length includes these four header bytes; accepting 0 would stall the walk.
        if (length < 4 || length > totalLength - pos)
        {
            return Status::BadLength;
        }
        if (type == kConfigurationSubset || type == kFunctionSubset)
        {
            // The exact size makes the reads of d[4] and d + 6 below fall inside the header.
            if (length != kSubsetHeaderSize)
            {
                return Status::BadLength;
            }
            // This length spans the header and everything nested in it, unlike length, which is
            // the header alone.
            const size_t subsetLength = LoadLe16(d + 6);
            if (subsetLength < kSubsetHeaderSize || subsetLength > totalLength - pos)
            {
                return Status::BadLength;
            }
            if (type == kFunctionSubset)
            {
                // The number of the function's first interface.
                function = d[4];
                functionEnd = pos + subsetLength;
            }
            else
            {
                // A configuration header ends any function scope, so properties directly under it
                // count for the whole device.
                function = -1;
                functionEnd = 0;
            }
        }
        else if (type == kRegistryProperty)
        {
            // Ten bytes cover the fixed fields, and keep the subtractions below from wrapping.
            if (length < kPropertyFixed)
            {
                return Status::BadLength;
            }
            const uint16_t dataType = LoadLe16(d + 4);
            const size_t nameLength = LoadLe16(d + 6);
            if (nameLength > length - kPropertyFixed)
            {
                return Status::BadLength;
            }
            // The data length follows the name, so its offset is known only once nameLength is
            // checked. A 42-byte name with 80 bytes of data needs a length of at least 10 + 42 +
            // 80 = 132.
            const size_t dataLength = LoadLe16(d + 8 + nameLength);
            if (dataLength > length - kPropertyFixed - nameLength)
            {
                return Status::BadLength;
            }
            const std::span<const uint8_t> name(d + 8, nameLength);
            const std::span<const uint8_t> data(d + 10 + nameLength, dataLength);
            if ((dataType == kRegSz || dataType == kRegMultiSz) && IsInterfaceGuidName(name))
            {
                // The string helper yields bare text, so the values are collected here first and
                // then each is tagged with the current function.
                std::vector<std::string> texts;
                AppendUtf16Strings(data, texts);
                for (std::string& text : texts)
                {
                    guids.push_back({function, std::move(text)});
                }
            }
        }
        // Descriptors of other types are skipped by length alone.
        pos += length;
    }
    return Status::Ok;
}

} // namespace msos
