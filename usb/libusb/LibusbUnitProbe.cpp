/*
 * Decides whether a USB device is a display unit and reads its serial number. FindUnitInterface
 * picks the interface from the configuration descriptor alone; ProbeInterfaceGuid then asks the
 * device for its Microsoft OS descriptors, the 2.0 form first and the 1.0 form if that did not
 * show the class. ProbeOutcome combines the answer with whether the ids are ours. All device
 * requests go through RequestIn, where a failure becomes an empty answer, so the code after it
 * judges by size and content and never sees libusb error codes.
 */
#include "LibusbUnitProbe.h"

#include "ByteOrder.h"
#include "DisplayUnitIds.h"
#include "GuidText.h"
#include "LibusbEnumerator.h"
#include "MsOsDescriptors.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace
{

// Longest descriptor we ask a unit for.
constexpr uint16_t kMaxDescriptor = 4096;

// Compares parsed values, not characters; text that does not parse as a GUID matches nothing.
bool Matches(const std::string& text, const InterfaceGuid& guid)
{
    InterfaceGuid parsed{};
    return ParseGuidText(text, parsed) && SameGuid(parsed, guid);
}

// bmRequestType of a device-to-host vendor request, to the device or to an interface.
constexpr uint8_t kVendorFromDevice = 0xC0;
constexpr uint8_t kVendorFromInterface = 0xC1;

// A request of the device-to-host kind; returns the bytes received.
std::vector<uint8_t> RequestIn(IUsbDeviceCalls& device, uint8_t requestType, uint8_t request,
                               uint16_t value, uint16_t index, uint16_t length)
{
    std::vector<uint8_t> bytes(length);
    const int got = device.ControlTransfer(requestType, request, value, index, bytes.data(), length,
                                           kUsbControlTimeoutMs);
    // A negative result is a libusb error and leaves the vector empty; a short answer is cut to
    // the bytes that came, so no zero padding is taken for data.
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// The standard GET_DESCRIPTOR request of a descriptor of type and index (language for strings).
std::vector<uint8_t> Descriptor(IUsbDeviceCalls& device, uint8_t type, uint8_t index,
                                uint16_t language, uint16_t length)
{
    // wValue carries the type in its high byte and the index in its low byte: string descriptor
    // (type 3) number 2 gives 0x0302.
    return RequestIn(device, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                     static_cast<uint16_t>(type << 8 | index), language, length);
}

// The better of two answers: a class found beats descriptors read without it, which beat none.
GuidProbe Better(GuidProbe a, GuidProbe b)
{
    if (a == GuidProbe::Published || b == GuidProbe::Published)
    {
        return GuidProbe::Published;
    }
    if (a == GuidProbe::NotPublished || b == GuidProbe::NotPublished)
    {
        return GuidProbe::NotPublished;
    }
    return GuidProbe::Unreadable;
}

// The BOS descriptor exists from USB 2.01 on; older devices may choke on the request.
constexpr uint16_t kFirstUsbWithBos = 0x0201;

// Unreadable means that no descriptor set could be parsed. One parsed set without the class is
// enough for NotPublished, and a later set that fails to parse does not take that back.
GuidProbe PublishedInMsOs20(IUsbDeviceCalls& device, uint16_t bcdUsb, const InterfaceGuid& guid,
                            uint8_t interfaceNumber)
{
    if (bcdUsb < kFirstUsbWithBos)
    {
        return GuidProbe::Unreadable;
    }
    // The first five bytes are read alone because bytes 2 and 3 hold the total length, low byte
    // first: 0x21 0x00 means 33 bytes, which the second request then asks for.
    const std::vector<uint8_t> header = Descriptor(device, LIBUSB_DT_BOS, 0, 0, 5);
    if (header.size() != 5)
    {
        return GuidProbe::Unreadable;
    }
    const std::vector<uint8_t> bos =
        Descriptor(device, LIBUSB_DT_BOS, 0, 0, LoadLe16(header.data() + 2));

    std::vector<msos::Platform> platforms;
    if (msos::FindMsOs20Platforms(bos, platforms) != msos::Status::Ok)
    {
        return GuidProbe::Unreadable;
    }
    GuidProbe probe = GuidProbe::Unreadable;
    for (const msos::Platform& platform : platforms)
    {
        const uint16_t length =
            platform.setLength < kMaxDescriptor ? platform.setLength : kMaxDescriptor;
        const std::vector<uint8_t> set = RequestIn(device, kVendorFromDevice, platform.vendorCode,
                                                   0, msos::kMsOs20DescriptorIndex, length);
        std::vector<msos::ScopedGuid> guids;
        if (msos::ParseMsOs20Set(set, guids) != msos::Status::Ok)
        {
            continue;
        }
        probe = GuidProbe::NotPublished;
        for (const msos::ScopedGuid& found : guids)
        {
            // A negative firstInterface marks a GUID that is not tied to one interface and counts
            // for ours too; otherwise the numbers must agree, so another function of a composite
            // device is not taken for the unit.
            if ((found.firstInterface < 0 || found.firstInterface == interfaceNumber) &&
                Matches(found.text, guid))
            {
                return GuidProbe::Published;
            }
        }
    }
    return probe;
}

// Works in three steps: the OS string gives the vendor code, a header request made with that code
// gives the length, and a second request fetches the whole descriptor. Without a valid OS string
// there is no code to ask with, so the answer is Unreadable.
GuidProbe PublishedInMsOs10(IUsbDeviceCalls& device, const InterfaceGuid& guid,
                            uint8_t interfaceNumber)
{
    // Asked for with exactly its length: some units misbehave on a longer request.
    const std::vector<uint8_t> string =
        Descriptor(device, LIBUSB_DT_STRING, msos::kOsStringIndex, 0, msos::kOsStringLength);
    uint8_t vendorCode = 0;
    if (string.empty() || msos::ParseOsStringDescriptor(string, vendorCode) != msos::Status::Ok)
    {
        return GuidProbe::Unreadable;
    }
    GuidProbe probe = GuidProbe::Unreadable;

    // The request goes to the interface (high byte of wValue: interface, low byte: page 0);
    // some units only answer it addressed to the device.
    const uint16_t value = static_cast<uint16_t>(interfaceNumber << 8);
    // The second way of addressing is tried after a failure and also after a readable answer
    // without the class; only a match ends the loop early.
    for (const uint8_t requestType : {kVendorFromInterface, kVendorFromDevice})
    {
        const std::vector<uint8_t> header =
            RequestIn(device, requestType, vendorCode, value, msos::kExtendedPropertiesIndex,
                      msos::kFeatureHeaderSize);
        if (header.size() < msos::kFeatureHeaderSize)
        {
            continue;
        }
        // The header begins with the length of the whole descriptor. The comparison is made in 32
        // bits before narrowing, so a declared 0x10008 becomes 4096 and not 8.
        const uint32_t declared = LoadLe32(header.data());
        const uint16_t length =
            declared < kMaxDescriptor ? static_cast<uint16_t>(declared) : kMaxDescriptor;
        const std::vector<uint8_t> descriptor = RequestIn(device, requestType, vendorCode, value,
                                                          msos::kExtendedPropertiesIndex, length);
        std::vector<std::string> guids;
        if (msos::ParseExtendedProperties(descriptor, guids) != msos::Status::Ok)
        {
            continue;
        }
        probe = GuidProbe::NotPublished;
        for (const std::string& text : guids)
        {
            if (Matches(text, guid))
            {
                return GuidProbe::Published;
            }
        }
    }
    return probe;
}

// The US English language id, asked for when a device lists no language.
constexpr uint16_t kUsEnglish = 0x0409;

// Appends one code point in one to four bytes, six bits to each byte after the first. For example,
// 0xE9 takes the second branch and gives 0xC3 0xA9. Surrogates are not checked here; Utf8OfUtf16
// replaces them beforehand.
void AppendUtf8(std::string& text, uint32_t code)
{
    if (code < 0x80)
    {
        text += static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A string descriptor's UTF-16LE text as UTF-8.
std::string Utf8OfUtf16(std::span<const uint8_t> units)
{
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string text;
    for (size_t i = 0; i + 1 < units.size(); i += 2)
    {
        const uint32_t unit = LoadLe16(units.data() + i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < units.size())
        {
            const uint32_t low = LoadLe16(units.data() + i + 2);
            if (low >= 0xDC00 && low < 0xE000)
            {
                // Joins a surrogate pair, ten bits from each half: 0xD83D and 0xDE00 give 0x10000
                // + 0xF400 + 0x200 = 0x1F600. The extra step of two below skips the second half.
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Half a pair on its own becomes the replacement character. Only that one unit is used up,
        // so whatever follows it is still decoded.
        AppendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
    // A lone last byte cannot form a unit; it shows as a replacement character rather than
    // vanishing.
    if (units.size() % 2 != 0)
    {
        AppendUtf8(text, kReplacement);
    }
    return text;
}

} // namespace

std::string ReadUsbSerialNumber(IUsbDeviceCalls& device, uint8_t index)
{
    constexpr uint16_t kLongestString = 255;
    // Index 0 is how a USB device descriptor says that it has no such string; string 0 itself
    // holds the language list.
    if (index == 0)
    {
        return {};
    }
    const std::vector<uint8_t> languages =
        Descriptor(device, LIBUSB_DT_STRING, 0, 0, kLongestString);
    // Two header bytes and one language id make the least usable answer, four bytes. The first
    // language listed is taken.
    const uint16_t language = languages.size() >= 4 && languages[1] == LIBUSB_DT_STRING
                                  ? LoadLe16(languages.data() + 2)
                                  : kUsEnglish;
    const std::vector<uint8_t> string =
        Descriptor(device, LIBUSB_DT_STRING, index, language, kLongestString);
    if (string.size() < 2 || string[1] != LIBUSB_DT_STRING)
    {
        return {};
    }
    // Neither the declared nor the received length is enough alone: with 10 declared and 8
    // received, 8 counts, which leaves 6 bytes or three UTF-16 units after the header.
    const size_t length = std::min<size_t>(string[0], string.size());
    return length <= 2 ? std::string()
                       : Utf8OfUtf16(std::span<const uint8_t>(string).subspan(2, length - 2));
}

// The endpoints are copied out as plain values, so the descriptor can be freed before returning. A
// device whose active configuration cannot be read counts as having no unit interface.
bool FindUnitInterface(libusb_device* device, UsbUnitEndpoints& endpoints)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
    {
        return false;
    }
    const bool found = FindUnitInterface(*config, endpoints);
    libusb_free_config_descriptor(config);
    return found;
}

// Takes the first interface that fits, looking only at the first alternate setting of each.
// endpoints is written on success only, so a caller's value survives a false.
bool FindUnitInterface(const libusb_config_descriptor& config, UsbUnitEndpoints& endpoints)
{
    for (uint8_t i = 0; i < config.bNumInterfaces; ++i)
    {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1)
        {
            continue;
        }
        const libusb_interface_descriptor& alt = interface.altsetting[0];
        if (alt.bInterfaceClass != kDisplayUnitInterfaceClass || alt.bNumEndpoints != 2)
        {
            continue;
        }
        UsbUnitEndpoints candidate;
        candidate.configuration = config.bConfigurationValue;
        candidate.interfaceNumber = alt.bInterfaceNumber;
        int bulkIn = 0;
        int bulkOut = 0;
        for (uint8_t e = 0; e < alt.bNumEndpoints; ++e)
        {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
            {
                continue;
            }
            if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN)
            {
                ++bulkIn;
                candidate.endpointIn = ep.bEndpointAddress;
            }
            else
            {
                ++bulkOut;
                candidate.endpointOut = ep.bEndpointAddress;
                candidate.outMaxPacket = ep.wMaxPacketSize;
            }
        }
        // Two endpoints of the same direction, or one that is not bulk, fail the counts. A packet
        // size of 0 is refused because CLibusbChannel::Write divides by it.
        if (bulkIn == 1 && bulkOut == 1 && candidate.outMaxPacket != 0)
        {
            endpoints = candidate;
            return true;
        }
    }
    return false;
}

GuidProbe ProbeInterfaceGuid(IUsbDeviceCalls& device, uint16_t bcdUsb, const InterfaceGuid& guid,
                             uint8_t interfaceNumber)
{
    const GuidProbe v20 = PublishedInMsOs20(device, bcdUsb, guid, interfaceNumber);
    if (v20 == GuidProbe::Published)
    {
        return v20;
    }
    // Reached when the 2.0 descriptors were unreadable or lacked the class. If the 1.0 request
    // then fails, a NotPublished from 2.0 still stands.
    return Better(v20, PublishedInMsOs10(device, guid, interfaceNumber));
}

// Our ids matter only when nothing could be read: the device is then Unreachable instead of
// OtherClass. One that answered without the class is OtherClass even with our ids, and one that
// published it is a Unit whatever its ids.
ProbedUsbDevice::Outcome ProbeOutcome(GuidProbe probe, bool ourIds)
{
    if (probe == GuidProbe::Published)
    {
        return ProbedUsbDevice::Outcome::Unit;
    }
    if (probe == GuidProbe::Unreadable && ourIds)
    {
        return ProbedUsbDevice::Outcome::Unreachable;
    }
    return ProbedUsbDevice::Outcome::OtherClass;
}
