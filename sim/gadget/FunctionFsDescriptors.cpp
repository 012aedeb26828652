#include "FunctionFsDescriptors.h"

#include "ByteOrder.h"
#include "DisplayUnitIds.h"
#include "GuidText.h"
#include "MsOsLayout.h"

#include <linux/usb/functionfs.h>

#include <cstring>
#include <string>

namespace
{

class CBytes
{
public:
    void U8(uint8_t value) { m_Bytes.push_back(value); }
    void Le16(uint16_t value)
    {
        U8(static_cast<uint8_t>(value));
        U8(static_cast<uint8_t>(value >> 8));
    }
    void Le32(uint32_t value)
    {
        Le16(static_cast<uint16_t>(value));
        Le16(static_cast<uint16_t>(value >> 16));
    }
    // text and its terminating zero.
    void Text(const char* text)
    {
        m_Bytes.insert(m_Bytes.end(), text, text + std::strlen(text) + 1);
    }
    // text in a field of size bytes, padded with zeros.
    void Field(const char* text, size_t size)
    {
        const size_t length = std::strlen(text);
        for (size_t i = 0; i < size; ++i)
        {
            U8(i < length ? static_cast<uint8_t>(text[i]) : 0);
        }
    }
    // Writes the size of everything from `from` on into the four bytes at field.
    void PatchLength(size_t field, size_t from = 0)
    {
        StoreLe32(m_Bytes.data() + field, static_cast<uint32_t>(m_Bytes.size() - from));
    }
    size_t Size() const { return m_Bytes.size(); }
    std::vector<uint8_t> Take() { return std::move(m_Bytes); }

private:
    std::vector<uint8_t> m_Bytes;
};

constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint8_t kEndpointDescriptor = 5;
constexpr uint8_t kBulk = 2;
// The addresses named here are the function's own; the controller gives the host others.
constexpr uint8_t kInAddress = 0x81;
constexpr uint8_t kOutAddress = 0x02;
// FunctionFS takes the OS descriptors' bcdVersion as 1.
constexpr uint16_t kFunctionFsOsDescVersion = 1;
constexpr uint8_t kDescriptorsPerSpeed = 3;

void FunctionDescriptors(CBytes& out, uint16_t maxPacket)
{
    out.U8(9);
    out.U8(kInterfaceDescriptor);
    out.U8(0); // bInterfaceNumber
    out.U8(0); // bAlternateSetting
    out.U8(2); // bNumEndpoints
    out.U8(kDisplayUnitInterfaceClass);
    out.U8(0); // bInterfaceSubClass
    out.U8(0); // bInterfaceProtocol
    out.U8(1); // iInterface
    for (const uint8_t address : {kInAddress, kOutAddress})
    {
        out.U8(7);
        out.U8(kEndpointDescriptor);
        out.U8(address);
        out.U8(kBulk);
        out.Le16(maxPacket);
        out.U8(0); // bInterval
    }
}

// One feature's header in FunctionFS's form: interface, dwLength, bcdVersion, wIndex, count.
size_t OsFeatureHeader(CBytes& out, uint16_t index, uint16_t count)
{
    const size_t start = out.Size();
    out.U8(0); // the function's first interface
    out.Le32(0);
    out.Le16(kFunctionFsOsDescVersion);
    out.Le16(index);
    out.Le16(count);
    return start;
}

} // namespace

std::vector<uint8_t> BuildFunctionFsDescriptors(const InterfaceGuid& interfaceClass)
{
    CBytes out;
    out.Le32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    out.Le32(0); // length, filled in at the end
    out.Le32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_HAS_MS_OS_DESC);
    out.Le32(kDescriptorsPerSpeed);
    out.Le32(kDescriptorsPerSpeed);
    out.Le32(2); // OS descriptor features
    FunctionDescriptors(out, kFullSpeedBulkPacket);
    FunctionDescriptors(out, kHighSpeedBulkPacket);

    const size_t compat = OsFeatureHeader(out, msos::kExtendedCompatIdIndex, 1);
    out.U8(0); // bFirstInterfaceNumber
    out.U8(1); // reserved, 1
    out.Field(msos::kWinUsbCompatibleId, msos::kCompatibleIdSize);
    out.Field("", msos::kCompatibleIdSize);
    out.Field("", 6);
    out.PatchLength(compat + 1, compat);

    const size_t properties = OsFeatureHeader(out, msos::kExtendedPropertiesIndex, 1);
    const std::string guid = GuidToText(interfaceClass);
    const size_t section = out.Size();
    out.Le32(0); // dwSize
    out.Le32(msos::kRegSz);
    out.Le16(static_cast<uint16_t>(sizeof msos::kInterfaceGuidProperty));
    out.Text(msos::kInterfaceGuidProperty);
    out.Le32(static_cast<uint32_t>(guid.size() + 1));
    out.Text(guid.c_str());
    out.PatchLength(section, section);
    out.PatchLength(properties + 1, properties);

    out.PatchLength(4);
    return out.Take();
}

std::vector<uint8_t> BuildFunctionFsStrings()
{
    CBytes out;
    out.Le32(FUNCTIONFS_STRINGS_MAGIC);
    out.Le32(0); // length
    out.Le32(1); // strings
    out.Le32(1); // languages
    out.Le16(0x0409);
    out.Text(kGadgetInterfaceString);
    out.PatchLength(4);
    return out.Take();
}
