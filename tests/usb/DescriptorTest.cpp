// The Microsoft OS descriptor readers and GUID texts, on good descriptors and on lying ones.
#include "DisplayUnitIds.h"
#include "GuidText.h"
#include "LibusbUnitProbe.h"
#include "MsOsDescriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using msos::Status;

// The same GUID as kDisplayUnitInterfaceGuid in its registry form, which the last test in this
// file checks. With the braces it has 38 characters, so 78 bytes as UTF-16 with its NUL.
const std::string kGuid = "{202E68C5-5980-4A60-B761-77C4DE9D5DBF}";
const std::string kOtherGuid = "{00000000-1111-2222-3333-444444444444}";

// Writes little-endian over bytes that must already exist: 0x1234 becomes 34 12. Bits above the
// lower 16 are dropped without notice. The tests use it to forge single length fields in an
// otherwise good descriptor.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

void Append16(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

void Append32(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// UTF-16LE of each string with its NUL, and one more NUL after the last when multi.
Bytes Utf16(const std::vector<std::string>& strings, bool multi = false)
{
    Bytes b;
    for (const std::string& s : strings)
    {
        for (const char c : s)
        {
            // Each character is widened on its own through uint8_t, so a negative char cannot
            // spread its sign into the high byte. This is right for ASCII names, which is what the
            // tests pass.
            Append16(b, static_cast<uint8_t>(c));
        }
        Append16(b, 0);
    }
    if (multi)
    {
        Append16(b, 0);
    }
    return b;
}

// ---- version 1.0 ----

Bytes OsString(uint8_t vendorCode)
{
    // 18 is the total length: two bytes here, 14 for the seven signature characters, the vendor
    // code and a closing zero.
    Bytes b = {18, 3};
    const Bytes signature = Utf16({"MSFT100"});
    b.insert(b.end(), signature.begin(), signature.end() - 2); // no NUL in the descriptor
    b.push_back(vendorCode);
    b.push_back(0);
    return b;
}

TEST(MsOs10, OsStringDescriptorGivesTheVendorCode)
{
    uint8_t code = 0;
    ASSERT_EQ(msos::ParseOsStringDescriptor(OsString(0x20), code), Status::Ok);
    EXPECT_EQ(code, 0x20);

    Bytes wrongSignature = OsString(0x20);
    wrongSignature[2] = 'N';
    Bytes wrongType = OsString(0x20);
    wrongType[1] = 2;
    Bytes lyingLength = OsString(0x20);
    // 10 is less than the fixed 18, which is a wrong length, whereas the truncated copy still says
    // 18 and has 17 bytes, which is too short.
    lyingLength[0] = 10;
    Bytes truncated = OsString(0x20);
    truncated.pop_back();
    const std::pair<Bytes, Status> bad[] = {
        {wrongSignature, Status::BadType}, {wrongType, Status::BadType},
        {lyingLength, Status::BadLength},  {truncated, Status::TooShort},
        {Bytes{18}, Status::TooShort},
    };
    for (const auto& [bytes, status] : bad)
    {
        // A marker value, to show that a refused descriptor leaves the caller's code as it was.
        code = 0x55;
        EXPECT_EQ(msos::ParseOsStringDescriptor(bytes, code), status);
        EXPECT_EQ(code, 0x55);
    }
}

Bytes Section(uint32_t type, const std::string& name, const Bytes& data)
{
    const Bytes nameBytes = Utf16({name});
    Bytes b;
    // The 14 covers the section's own fields: size, type and data length with 4 bytes each and the
    // name length with 2. For "DeviceInterfaceGUID" with one GUID this gives 14 + 40 + 78 = 132.
    Append32(b, static_cast<uint32_t>(14 + nameBytes.size() + data.size()));
    Append32(b, type);
    Append16(b, static_cast<uint32_t>(nameBytes.size()));
    b.insert(b.end(), nameBytes.begin(), nameBytes.end());
    Append32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes ExtendedProperties(const std::vector<Bytes>& sections)
{
    // Reserves the 10-byte header, which can be filled only once the sections are in, because it
    // holds the total length and their number.
    Bytes b(10, 0);
    for (const Bytes& s : sections)
    {
        b.insert(b.end(), s.begin(), s.end());
    }
    Put32(b, 0, static_cast<uint32_t>(b.size()));
    Put16(b, 4, 0x0100);
    Put16(b, 6, 5);
    Put16(b, 8, static_cast<uint32_t>(sections.size()));
    return b;
}

TEST(MsOs10, ExtendedPropertiesGiveTheInterfaceGuids)
{
    // Property names match in any case, and the GUID texts come back as they were written, lower
    // case included. The label is passed over by its name, the last section by its type, and
    // neither makes the parse fail.
    const Bytes descriptor = ExtendedProperties({
        Section(1, "Label", Utf16({"not a guid"})),
        Section(1, "DeviceInterfaceGUID", Utf16({kGuid})),
        Section(7, "deviceinterfaceguids",
                Utf16({kOtherGuid, "202e68c5-5980-4a60-b761-77c4de9d5dbf"}, true)),
        Section(4, "DeviceInterfaceGUID", Bytes{1, 2, 3, 4}), // a DWORD is no GUID text
    });
    std::vector<std::string> guids;
    ASSERT_EQ(msos::ParseExtendedProperties(descriptor, guids), Status::Ok);
    EXPECT_EQ(guids, (std::vector<std::string>{kGuid, kOtherGuid,
                                               "202e68c5-5980-4a60-b761-77c4de9d5dbf"}));
}

// A USB 2.0 device that answers the MS OS 1.0 requests with the Extended Properties given,
// recording every control request it is sent.
class CMsOs10Device final : public IUsbDeviceCalls
{
public:
    explicit CMsOs10Device(Bytes properties) : m_properties(std::move(properties)) {}

    int BulkTransfer(uint8_t, uint8_t*, int, int&, unsigned) override { return -1; }
    int BulkWriteWithEnd(uint8_t, uint8_t*, int, int&, unsigned) override { return -1; }
    int ClearHalt(uint8_t) override { return -1; }

    int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned) override
    {
        requests.push_back({requestType, request, value, index});
        Bytes answer;
        if (requestType == 0x80 && request == 6 && value == 0x03EE)
        {
            answer = OsString(0x20);
        }
        else if ((requestType & 0x40) != 0 && request == 0x20 && index == 5)
        {
            answer = m_properties;
        }
        else
        {
            return -9; // stalled
        }
        const size_t size = std::min<size_t>(answer.size(), length);
        std::memcpy(data, answer.data(), size);
        return static_cast<int>(size);
    }

    struct Request
    {
        uint8_t requestType, request;
        uint16_t value, index;
    };
    std::vector<Request> requests;

private:
    Bytes m_properties;
};

TEST(UnitProbe, OnlyTheDisplayUnitsOwnClassIsPublishedNotAnyWellFormedGuid)
{
    const struct
    {
        std::string guid;
        GuidProbe expected;
    } cases[] = {
        {kGuid, GuidProbe::Published},
        {"202e68c5-5980-4a60-b761-77c4de9d5dbf", GuidProbe::Published},
        {kOtherGuid, GuidProbe::NotPublished},
        {"{202E68C5-5980-4A60-B761-77C4DE9D5DBE}", GuidProbe::NotPublished},
        {"{202E68C5-5980-4A60-B761-77C4DE9D5DB}", GuidProbe::NotPublished},
    };
    for (const auto& c : cases)
    {
        CMsOs10Device device(
            ExtendedProperties({Section(1, "DeviceInterfaceGUID", Utf16({c.guid}))}));
        EXPECT_EQ(ProbeInterfaceGuid(device, 0x0200, kDisplayUnitInterfaceGuid, 0), c.expected)
            << c.guid;
        // The OS string, then the properties addressed to the interface, read whole.
        ASSERT_GE(device.requests.size(), 3u) << c.guid;
        EXPECT_EQ(device.requests[0].value, 0x03EE);
        EXPECT_EQ(device.requests[1].requestType, 0xC1);
        EXPECT_EQ(device.requests[1].index, 5);
    }
}

TEST(MsOs10, ExtendedPropertiesWithLyingLengthsAreRefused)
{
    const Bytes good = ExtendedProperties({Section(1, "DeviceInterfaceGUID", Utf16({kGuid}))});
    // The header takes 10 bytes, so the first section starts here. Its name length follows the
    // 4-byte size and the 4-byte type.
    const size_t section = 10;
    const size_t nameLength = section + 8;
    const size_t dataLength = section + 10 + 40; // behind the 40-byte name

    Bytes dwLengthTooBig = good;
    Put32(dwLengthTooBig, 0, static_cast<uint32_t>(good.size() + 1));
    Bytes dwLengthTooSmall = good;
    // One less than the header itself, so this is a bad length and not a lack of bytes.
    Put32(dwLengthTooSmall, 0, 9);
    Bytes sectionTooBig = good;
    // The whole descriptor's size is 10 more than what is left from the section's start.
    Put32(sectionTooBig, section, static_cast<uint32_t>(good.size()));
    Bytes sectionTooSmall = good;
    // One less than the 14 bytes of fixed fields that a section needs.
    Put32(sectionTooSmall, section, 13);
    Bytes nameTooLong = good;
    Put16(nameTooLong, nameLength, 0xFFFF);
    Bytes dataTooLong = good;
    // Close to the 32-bit limit on purpose. The data starts at offset 64, and 0xFFFFFFF0 + 64
    // wraps to 48 in 32 bits, which would pass a plain end-of-buffer comparison.
    Put32(dataTooLong, dataLength, 0xFFFFFFF0);
    Bytes moreSections = good;
    // Announces a second section where the bytes end after the first.
    Put16(moreSections, 8, 2);
    Bytes wrongIndex = good;
    Put16(wrongIndex, 6, 4);
    const Bytes truncated(good.begin(), good.end() - 1);

    const std::pair<Bytes, Status> cases[] = {
        {dwLengthTooBig, Status::TooShort}, {truncated, Status::TooShort},
        {Bytes(9, 0), Status::TooShort},    {dwLengthTooSmall, Status::BadLength},
        {sectionTooBig, Status::BadLength}, {sectionTooSmall, Status::BadLength},
        {nameTooLong, Status::BadLength},   {dataTooLong, Status::BadLength},
        {moreSections, Status::BadLength},  {wrongIndex, Status::BadType},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<std::string> guids;
        EXPECT_EQ(msos::ParseExtendedProperties(cases[i].first, guids), cases[i].second)
            << "case " << i;
    }
    // Bytes beyond dwLength are not part of the descriptor.
    Bytes trailing = good;
    trailing.resize(good.size() + 7, 0xFF);
    std::vector<std::string> guids;
    EXPECT_EQ(msos::ParseExtendedProperties(trailing, guids), Status::Ok);
    EXPECT_EQ(guids, std::vector<std::string>{kGuid});
}

// ---- version 2.0 ----

Bytes PlatformCapability(uint16_t setLength, uint8_t vendorCode)
{
    // The 4 leading bytes and the 16-byte UUID come first. Version, set length, vendor code and a
    // last zero add 8 more, which makes the 28 stated in the length byte.
    Bytes b(4 + sizeof msos::kMsOs20PlatformUuid);
    b[0] = 28;   // bLength
    b[1] = 0x10; // device capability
    b[2] = 0x05; // platform
    std::copy(std::begin(msos::kMsOs20PlatformUuid), std::end(msos::kMsOs20PlatformUuid),
              b.begin() + 4);
    Append32(b, 0x06030000);
    Append16(b, setLength);
    b.push_back(vendorCode);
    b.push_back(0);
    return b;
}

Bytes Bos(const std::vector<Bytes>& capabilities)
{
    Bytes b = {5, 0x0F, 0, 0, static_cast<uint8_t>(capabilities.size())};
    for (const Bytes& c : capabilities)
    {
        b.insert(b.end(), c.begin(), c.end());
    }
    // The total covers the 5-byte header and all capabilities, so it is filled in last.
    Put16(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

TEST(MsOs20, BosGivesTheDescriptorSetOfTheMsOs20Platform)
{
    Bytes otherPlatform = PlatformCapability(99, 0x77);
    // Changes the UUID's first byte only. The capability stays well formed and has to be skipped
    // without an error, so its 99 and 0x77 must not turn up in the result.
    otherPlatform[4] ^= 0xFF; // another UUID
    const Bytes usb2Extension = {7, 0x10, 0x02, 0x02, 0, 0, 0};
    std::vector<msos::Platform> platforms;
    ASSERT_EQ(msos::FindMsOs20Platforms(
                  Bos({usb2Extension, otherPlatform, PlatformCapability(0x48, 0x20)}), platforms),
              Status::Ok);
    ASSERT_EQ(platforms.size(), 1u);
    EXPECT_EQ(platforms[0].windowsVersion, 0x06030000u);
    EXPECT_EQ(platforms[0].setLength, 0x48);
    EXPECT_EQ(platforms[0].vendorCode, 0x20);

    const Bytes good = Bos({usb2Extension, PlatformCapability(0x48, 0x20)});
    Bytes totalTooBig = good;
    Put16(totalTooBig, 2, static_cast<uint32_t>(good.size() + 1));
    Bytes zeroCapability = good;
    // Byte 5 is the length of the first capability. A reader that steps forward by this value
    // would stay on the spot for ever if it accepted zero.
    zeroCapability[5] = 0;
    Bytes capabilityTooLong = good;
    // Byte 12 is the length of the second capability, behind the 5-byte header and the 7-byte
    // first one. 200 reaches far past the end.
    capabilityTooLong[12] = 200;
    Bytes wrongType = good;
    wrongType[1] = 0x02;
    const std::pair<Bytes, Status> cases[] = {
        {totalTooBig, Status::TooShort},     {Bytes{5, 0x0F, 5}, Status::TooShort},
        {zeroCapability, Status::BadLength}, {capabilityTooLong, Status::BadLength},
        {wrongType, Status::BadType},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<msos::Platform> found;
        EXPECT_EQ(msos::FindMsOs20Platforms(cases[i].first, found), cases[i].second)
            << "case " << i;
    }
}

Bytes Property(uint16_t type, const std::string& name, const Bytes& data)
{
    const Bytes nameBytes = Utf16({name});
    Bytes b;
    // Five 16-bit fields make up the 10: length, descriptor type, data type, name length and data
    // length. The version 1.0 section uses 32 bits for most of these, so the two builders cannot
    // be swapped.
    Append16(b, static_cast<uint32_t>(10 + nameBytes.size() + data.size()));
    Append16(b, 4);
    Append16(b, type);
    Append16(b, static_cast<uint32_t>(nameBytes.size()));
    b.insert(b.end(), nameBytes.begin(), nameBytes.end());
    Append16(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes FunctionSubset(uint8_t firstInterface, const std::vector<Bytes>& features)
{
    // The subset's length in bytes 6 and 7 includes this 8-byte header and its features. It tells
    // the reader where the subset's scope ends.
    Bytes b = {8, 0, 2, 0, firstInterface, 0, 0, 0};
    for (const Bytes& f : features)
    {
        b.insert(b.end(), f.begin(), f.end());
    }
    Put16(b, 6, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes DescriptorSet(const std::vector<Bytes>& parts)
{
    // Bytes 4 to 7 are the Windows version 0x06030000 in little-endian order. The total in bytes 8
    // and 9 is set at the end.
    Bytes b = {10, 0, 0, 0, 0, 0, 0x03, 0x06, 0, 0};
    for (const Bytes& p : parts)
    {
        b.insert(b.end(), p.begin(), p.end());
    }
    Put16(b, 8, static_cast<uint32_t>(b.size()));
    return b;
}

TEST(MsOs20, DescriptorSetGivesGuidsWithTheFunctionTheyBelongTo)
{
    // A descriptor of another type, 20 bytes long, which must be stepped over by its length and
    // yield no GUID.
    const Bytes compatibleId = {20, 0, 3, 0, 'W', 'I', 'N', 'U', 'S', 'B',
                                0,  0, 0, 0, 0,   0,   0,   0,   0,   0};
    const Bytes set = DescriptorSet({
        compatibleId,
        Property(7, "DeviceInterfaceGUIDs", Utf16({kOtherGuid}, true)),
        FunctionSubset(1, {Property(1, "DeviceInterfaceGUID", Utf16({kGuid}))}),
        Property(1, "DeviceInterfaceGUID", Utf16({kGuid})), // after the subset: whole device
        Property(1, "SomethingElse", Utf16({kGuid})),
    });
    std::vector<msos::ScopedGuid> guids;
    ASSERT_EQ(msos::ParseMsOs20Set(set, guids), Status::Ok);
    ASSERT_EQ(guids.size(), 3u);
    // -1 marks a GUID that belongs to the whole device. The reader has to return to it after the
    // subset ends, which the third entry checks.
    EXPECT_EQ(guids[0].firstInterface, -1);
    EXPECT_EQ(guids[0].text, kOtherGuid);
    EXPECT_EQ(guids[1].firstInterface, 1);
    EXPECT_EQ(guids[1].text, kGuid);
    EXPECT_EQ(guids[2].firstInterface, -1);
}

TEST(MsOs20, DescriptorSetsWithLyingLengthsAreRefused)
{
    const Bytes good =
        DescriptorSet({FunctionSubset(0, {Property(1, "DeviceInterfaceGUID", Utf16({kGuid}))})});
    // The set's header takes 10 bytes and the subset's 8, so the property begins at 18. The forged
    // fields below are placed from these two offsets.
    const size_t subset = 10;
    const size_t property = subset + 8;

    Bytes totalTooBig = good;
    Put16(totalTooBig, 8, static_cast<uint32_t>(good.size() + 2));
    Bytes totalTooSmall = good;
    // Less than the set's own 10-byte header.
    Put16(totalTooSmall, 8, 4);
    Bytes subsetTooLong = good;
    Put16(subsetTooLong, subset + 6, 0x4000);
    Bytes zeroLength = good;
    // A zero length would keep a reader on the same property for ever, so it must be refused and
    // not skipped.
    Put16(zeroLength, property, 0);
    Bytes propertyTooLong = good;
    Put16(propertyTooLong, property, 0x4000);
    Bytes nameTooLong = good;
    Put16(nameTooLong, property + 6, 0x4000);
    Bytes dataTooLong = good;
    // The data length lies behind the 8 bytes of leading fields and the 40-byte name.
    Put16(dataTooLong, property + 8 + 40, 0x4000);
    Bytes notASet = good;
    // Bytes 2 and 3 hold the descriptor type, 0 for a set header. The lengths stay right, so the
    // type alone causes the refusal.
    Put16(notASet, 2, 1);
    const std::pair<Bytes, Status> cases[] = {
        {totalTooBig, Status::TooShort},    {Bytes(9, 0), Status::TooShort},
        {totalTooSmall, Status::BadLength}, {subsetTooLong, Status::BadLength},
        {zeroLength, Status::BadLength},    {propertyTooLong, Status::BadLength},
        {nameTooLong, Status::BadLength},   {dataTooLong, Status::BadLength},
        {notASet, Status::BadType},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<msos::ScopedGuid> guids;
        EXPECT_EQ(msos::ParseMsOs20Set(cases[i].first, guids), cases[i].second) << "case " << i;
    }
}

// ---- GUID texts ----

TEST(GuidText, ReadsTheRegistryFormInAnyCaseWithOrWithoutBraces)
{
    for (const char* text :
         {"{202E68C5-5980-4A60-B761-77C4DE9D5DBF}", "202E68C5-5980-4A60-B761-77C4DE9D5DBF",
          "{202e68c5-5980-4a60-b761-77c4de9d5dbf}", "202e68c5-5980-4A60-b761-77c4DE9D5DBF"})
    {
        InterfaceGuid guid{};
        ASSERT_TRUE(ParseGuidText(text, guid)) << text;
        EXPECT_TRUE(SameGuid(guid, kDisplayUnitInterfaceGuid)) << text;
    }
    // Writing gives one form only, braces and capitals, whichever form was read.
    EXPECT_EQ(GuidToText(kDisplayUnitInterfaceGuid), kGuid);

    // Some of these have a valid length, so counting characters is not enough: the one ending in
    // two braces has 38 like a braced text, and the one with a leading space has 36 like a bare
    // one. The others break a brace pair, the digit count, a dash or a hex digit.
    for (const char* text :
         {"", "{202E68C5-5980-4A60-B761-77C4DE9D5DBF", "202E68C5-5980-4A60-B761-77C4DE9D5DBF}",
          "202E68C5-5980-4A60-B761-77C4DE9D5DB", "202E68C5-5980-4A60-B761-77C4DE9D5DBFF",
          "202E68C5 5980-4A60-B761-77C4DE9D5DBF", "202E68C5-5980-4A60-B76177C4-DE9D5DBF",
          "202E68C5-5980-4A60-B761-77C4DE9D5DBG", "{202E68C5-5980-4A60-B761-77C4DE9D5DB}}",
          " 202E68C5-5980-4A60-B761-77C4DE9D5DB"})
    {
        InterfaceGuid guid = kDisplayUnitInterfaceGuid;
        // A value the real GUID does not have, so the check below shows that a failed parse has
        // not written to it.
        guid.data1 = 7;
        EXPECT_FALSE(ParseGuidText(text, guid)) << text;
        EXPECT_EQ(guid.data1, 7u) << text;
    }
    InterfaceGuid other{};
    ASSERT_TRUE(ParseGuidText(kOtherGuid, other));
    EXPECT_FALSE(SameGuid(other, kDisplayUnitInterfaceGuid));
}

} // namespace
