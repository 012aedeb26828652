// What the gadget writes to FunctionFS, pinned byte for byte, and its Microsoft OS descriptors
// as the kernel serves them read back by discovery's own reader.
#include "DisplayUnitIds.h"
#include "FunctionFsDescriptors.h"
#include "GuidText.h"
#include "MsOsDescriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The closing zero is part of the data, because the pinned lengths count it: "DeviceInterfaceGUID"
// has 19 characters and a name length of 20.
Bytes Ascii(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Spelled out here and not derived from kDisplayUnitInterfaceGuid, so a changed constant fails the
// byte comparison. Its 38 characters and the closing zero give the data length 39.
const Bytes kGuidText = Ascii("{202E68C5-5980-4A60-B761-77C4DE9D5DBF}");

TEST(GadgetDescriptors, AreTheFunctionFsBytesOfTheUnit)
{
    // Interface 0 with two endpoints, the vendor-specific class 0xFF, and string 1 as its name.
    const Bytes interface = {9, 4, 0, 0, 2, 0xFF, 0, 0, 1};
    // Endpoint 0x81 is bulk IN and 0x02 bulk OUT. Packet sizes are little-endian: {64, 0} is 64
    // bytes at full speed, {0, 2} in the next block is 512 at high speed.
    const Bytes fullSpeed = Join({interface, {7, 5, 0x81, 2, 64, 0, 0}, {7, 5, 0x02, 2, 64, 0, 0}});
    const Bytes highSpeed = Join({interface, {7, 5, 0x81, 2, 0, 2, 0}, {7, 5, 0x02, 2, 0, 2, 0}});
    // interface 0, dwLength 35, bcdVersion 1, wIndex 4, one function; then the function.
    const Bytes compat = Join({{0, 35, 0, 0, 0, 1, 0, 4, 0, 1, 0},
                               {0, 1},
                               Ascii("WINUSB"),
                               {0},
                               Bytes(8, 0),
                               Bytes(6, 0)});
    // dwSize 73, REG_SZ, name length 20, name, data length 39, data.
    const Bytes property = Join(
        {{73, 0, 0, 0, 1, 0, 0, 0, 20, 0}, Ascii("DeviceInterfaceGUID"), {39, 0, 0, 0}, kGuidText});
    // The length 84 is this 11-byte header plus the 73-byte property, which is 4 + 4 + 2 + 20 + 4
    // + 39.
    const Bytes properties = Join({{0, 84, 0, 0, 0, 1, 0, 5, 0, 1, 0}, property});
    // flags: full speed, high speed, OS descriptors; 3 + 3 descriptors, 2 OS features.
    const Bytes body = Join({{0x0B, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0},
                             fullSpeed,
                             highSpeed,
                             compat,
                             properties});
    // The length field counts its own 8-byte head too: 16 + 23 + 23 + 35 + 84 is 181, so total is
    // 189. One byte holds it as long as the block stays below 256 bytes.
    const auto total = static_cast<uint8_t>(8 + body.size());
    const Bytes expected = Join({{3, 0, 0, 0, total, 0, 0, 0}, body});

    EXPECT_EQ(BuildFunctionFsDescriptors(kDisplayUnitInterfaceGuid), expected);
    // The length 31 is the 16-byte head, 2 bytes of language id 0x0409 and 13 bytes of text with
    // its zero.
    EXPECT_EQ(BuildFunctionFsStrings(),
              Join({{2, 0, 0, 0, 31, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x09, 0x04},
                    Ascii("Display unit")}));
}

// The Extended Properties descriptor as the kernel serves it from what FunctionFS took: the
// header, then each property with its name and text turned from ASCII into UTF-16LE.
Bytes ServedExtendedProperties(const Bytes& functionFs)
{
    const Bytes name = Ascii("DeviceInterfaceGUID");
    const auto at = std::search(functionFs.begin(), functionFs.end(), name.begin(), name.end());
    if (at == functionFs.end())
    {
        return {};
    }
    const size_t nameAt = static_cast<size_t>(at - functionFs.begin());
    // Three fields stand before the name: size (4 bytes), type (4) and name length (2), so the
    // property starts 10 bytes earlier.
    const size_t section = nameAt - 10;
    const uint32_t type = functionFs[section + 4];
    // The low byte is enough for the name length, and for the data length below, since 20 and 39
    // are under 256.
    const size_t nameLength = functionFs[nameAt - 2];
    const size_t dataLength = functionFs[nameAt + nameLength];
    // A zero after each byte is UTF-16LE only for ASCII input. The closing zero is widened as
    // well, so it becomes a two-byte terminator.
    auto wide = [&](size_t from, size_t count)
    {
        Bytes out;
        for (size_t i = 0; i < count; ++i)
        {
            out.push_back(functionFs[from + i]);
            out.push_back(0);
        }
        return out;
    };
    const Bytes wideName = wide(nameAt, nameLength);
    const Bytes wideData = wide(nameAt + nameLength + 4, dataLength);
    // With 40 bytes of name and 78 of data this is 132, and 142 with the 10-byte header, so both
    // sizes fit their single byte.
    const auto size = static_cast<uint8_t>(14 + wideName.size() + wideData.size());
    return Join({{static_cast<uint8_t>(10 + size), 0, 0, 0, 0, 1, 5, 0, 1, 0},
                 {size, 0, 0, 0, static_cast<uint8_t>(type), 0, 0, 0,
                  static_cast<uint8_t>(wideName.size()), 0},
                 wideName,
                 {static_cast<uint8_t>(wideData.size()), 0, 0, 0},
                 wideData});
}

TEST(GadgetDescriptors, PublishTheClassDiscoveryLooksFor)
{
    // A second GUID shows that the descriptors carry the argument and not a fixed class.
    const InterfaceGuid other = {
        0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    for (const InterfaceGuid& published : {kDisplayUnitInterfaceGuid, other})
    {
        std::vector<std::string> guids;
        ASSERT_EQ(msos::ParseExtendedProperties(
                      ServedExtendedProperties(BuildFunctionFsDescriptors(published)), guids),
                  msos::Status::Ok);
        ASSERT_EQ(guids.size(), 1u);
        InterfaceGuid read{};
        ASSERT_TRUE(ParseGuidText(guids[0], read)) << guids[0];
        EXPECT_TRUE(SameGuid(read, published)) << guids[0];
        EXPECT_EQ(SameGuid(read, kDisplayUnitInterfaceGuid),
                  SameGuid(published, kDisplayUnitInterfaceGuid));
    }
}

} // namespace
