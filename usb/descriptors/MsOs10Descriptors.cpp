// Microsoft OS 1.0 descriptors: the 0xEE string descriptor and Extended Properties.
#include "ByteOrder.h"
#include "MsOsDescriptors.h"
#include "MsOsProperty.h"

namespace msos
{

const char* Describe(Status status)
{
    switch (status)
    {
    case Status::Ok:
        return "ok";
    case Status::TooShort:
        return "descriptor shorter than its length says";
    case Status::BadLength:
        return "length field inside the descriptor does not fit";
    case Status::BadType:
        return "not the descriptor asked for";
    }
    // Reached only for a value outside the enum; with no default label above, a compiler can warn
    // when a new Status has no case.
    return "unknown";
}

Status ParseOsStringDescriptor(std::span<const uint8_t> bytes, uint8_t& vendorCode)
{
    static constexpr uint8_t kStringType = 3;
    if (bytes.size() < 2)
    {
        return Status::TooShort;
    }
    // Type is tested before length, so some other descriptor gives BadType and not a length error.
    if (bytes[1] != kStringType)
    {
        return Status::BadType;
    }
    // A declared length under 18 is the descriptor's own error, while too few bytes received is
    // TooShort. A declared length above 18 is accepted.
    if (bytes[0] < kOsStringLength)
    {
        return Status::BadLength;
    }
    if (bytes.size() < kOsStringLength)
    {
        return Status::TooShort;
    }
    // The array's size counts its NUL, so i runs from 0 to 6. Character i sits at offset 2 + 2 *
    // i, the last at 14, which puts the vendor code at 16.
    for (size_t i = 0; i + 1 < sizeof kOsStringSignature; ++i)
    {
        if (LoadLe16(bytes.data() + 2 + 2 * i) != static_cast<uint8_t>(kOsStringSignature[i]))
        {
            return Status::BadType;
        }
    }
    vendorCode = bytes[16];
    return Status::Ok;
}

Status ParseExtendedProperties(std::span<const uint8_t> bytes, std::vector<std::string>& guids)
{
    if (bytes.size() < kFeatureHeaderSize)
    {
        return Status::TooShort;
    }
    const uint32_t length = LoadLe32(bytes.data());
    // Checked ahead of the length, so a reply for another index is reported as BadType whatever
    // its length field holds.
    if (LoadLe16(bytes.data() + 6) != kExtendedPropertiesIndex)
    {
        return Status::BadType;
    }
    if (length < kFeatureHeaderSize)
    {
        return Status::BadLength;
    }
    if (length > bytes.size())
    {
        return Status::TooShort;
    }
    const std::span<const uint8_t> descriptor = bytes.first(length);
    const uint16_t count = LoadLe16(descriptor.data() + 8);

    size_t pos = kFeatureHeaderSize;
    for (uint16_t i = 0; i < count; ++i)
    {
        // pos never passes the end, because each size is checked against what remains, so this
        // subtraction cannot wrap. On an error here, GUIDs from earlier sections stay in guids.
        if (descriptor.size() - pos < kPropertySectionFixed)
        {
            return Status::BadLength;
        }
        const uint8_t* section = descriptor.data() + pos;
        const uint32_t size = LoadLe32(section);
        if (size < kPropertySectionFixed || size > descriptor.size() - pos)
        {
            return Status::BadLength;
        }
        const uint32_t type = LoadLe32(section + 4);
        const size_t nameLength = LoadLe16(section + 8);
        // size is at least 14 by now, so the subtraction cannot wrap. A name that passes also
        // leaves room to read the four-byte data length after it.
        if (nameLength > size - kPropertySectionFixed)
        {
            return Status::BadLength;
        }
        const size_t dataLength = LoadLe32(section + 10 + nameLength);
        // Example: a 40-byte name and 78 bytes of data need a section size of at least 14 + 40 +
        // 78 = 132.
        if (dataLength > size - kPropertySectionFixed - nameLength)
        {
            return Status::BadLength;
        }
        const std::span<const uint8_t> name(section + 10, nameLength);
        const std::span<const uint8_t> data(section + 14 + nameLength, dataLength);
        if ((type == kRegSz || type == kRegMultiSz) && IsInterfaceGuidName(name))
        {
            AppendUtf16Strings(data, guids);
        }
        pos += size;
    }
    return Status::Ok;
}

} // namespace msos
