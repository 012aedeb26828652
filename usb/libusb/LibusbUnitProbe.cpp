/*
 * Decides whether a USB device is a display unit, in two steps of rising cost. FindUnitInterface
 * looks only at the active configuration and yields the endpoints. ProbeInterfaceGuid then sends
 * requests to the opened device, first for MS OS 2.0 descriptors and, unless these publish the
 * class, for MS OS 1.0 ones. Each reader answers with a GuidProbe, which keeps a unit that says no
 * apart from one that could not be asked.
 */
#include "LibusbUnitProbe.h"

#include "ByteOrder.h"
#include "DisplayUnitIds.h"
#include "GuidText.h"
#include "LibusbEnumerator.h"
#include "MsOsDescriptors.h"

#include <span>
#include <string>
#include <vector>

namespace
{

// Longest descriptor we ask a unit for.
constexpr uint16_t kMaxDescriptor = 4096;

// Compares parsed values rather than text. Text that is not a GUID simply does not match.
bool Matches(const std::string& text, const InterfaceGuid& guid)
{
    InterfaceGuid parsed{};
    return ParseGuidText(text, parsed) && SameGuid(parsed, guid);
}

// bmRequestType of a device-to-host vendor request, to the device or to an interface.
constexpr uint8_t kVendorFromDevice = 0xC0;
constexpr uint8_t kVendorFromInterface = 0xC1;

// A vendor request of the device-to-host kind; returns the bytes received.
std::vector<uint8_t> VendorIn(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                              uint16_t value, uint16_t index, uint16_t length)
{
    // The buffer is cut to what arrived. An error or time-out gives a negative result and so an
    // empty vector, which the callers treat as an unreadable answer.
    std::vector<uint8_t> bytes(length);
    const int got = libusb_control_transfer(handle, requestType, request, value, index,
                                            bytes.data(), length, kUsbControlTimeoutMs);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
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

// Reads the BOS descriptor, picks out the platforms that offer an MS OS 2.0 set, and fetches each
// set with the vendor code named there. Unreadable here also covers a device too old to be asked.
GuidProbe PublishedInMsOs20(libusb_device_handle* handle, const InterfaceGuid& guid,
                            uint8_t interfaceNumber)
{
    libusb_device_descriptor device{};
    if (libusb_get_device_descriptor(libusb_get_device(handle), &device) != LIBUSB_SUCCESS ||
        device.bcdUSB < kFirstUsbWithBos)
    {
        return GuidProbe::Unreadable;
    }
    // The first 5 bytes carry the total length, little-endian, in bytes 2 and 3. The second
    // request needs it to fetch the header and all capabilities in one piece.
    uint8_t header[5] = {};
    if (libusb_get_descriptor(handle, LIBUSB_DT_BOS, 0, header, sizeof header) !=
        static_cast<int>(sizeof header))
    {
        return GuidProbe::Unreadable;
    }
    const uint16_t total = LoadLe16(header + 2);
    std::vector<uint8_t> bos(total);
    const int got = libusb_get_descriptor(handle, LIBUSB_DT_BOS, 0, bos.data(), total);
    bos.resize(got > 0 ? static_cast<size_t>(got) : 0);

    std::vector<msos::Platform> platforms;
    if (msos::FindMsOs20Platforms(bos, platforms) != msos::Status::Ok)
    {
        return GuidProbe::Unreadable;
    }
    // Rises to NotPublished once a set has been parsed and does not fall back, so one unreadable
    // set does not hide that another was read.
    GuidProbe probe = GuidProbe::Unreadable;
    for (const msos::Platform& platform : platforms)
    {
        // The unit states this length itself, so it is capped: 10000 is asked for as 4096.
        const uint16_t length =
            platform.setLength < kMaxDescriptor ? platform.setLength : kMaxDescriptor;
        const std::vector<uint8_t> set = VendorIn(handle, kVendorFromDevice, platform.vendorCode, 0,
                                                  msos::kMsOs20DescriptorIndex, length);
        std::vector<msos::ScopedGuid> guids;
        if (msos::ParseMsOs20Set(set, guids) != msos::Status::Ok)
        {
            continue;
        }
        probe = GuidProbe::NotPublished;
        for (const msos::ScopedGuid& found : guids)
        {
            // A negative firstInterface stands for the whole device. Otherwise the function must
            // start at our interface: a GUID for a function starting at interface 2 does not count
            // for interface 3.
            if ((found.firstInterface < 0 || found.firstInterface == interfaceNumber) &&
                Matches(found.text, guid))
            {
                return GuidProbe::Published;
            }
        }
    }
    return probe;
}

// Gets the vendor code from the OS string descriptor, then reads the Extended Properties in two
// requests: the header for the length, then the whole descriptor.
GuidProbe PublishedInMsOs10(libusb_device_handle* handle, const InterfaceGuid& guid,
                            uint8_t interfaceNumber)
{
    // Asked for with exactly its length: some units misbehave on a longer request.
    uint8_t string[msos::kOsStringLength] = {};
    const int got =
        libusb_get_string_descriptor(handle, msos::kOsStringIndex, 0, string, sizeof string);
    uint8_t vendorCode = 0;
    // got is tested first, because a negative error code cast to size_t would make a huge span.
    if (got <= 0 ||
        msos::ParseOsStringDescriptor(std::span<const uint8_t>(string, static_cast<size_t>(got)),
                                      vendorCode) != msos::Status::Ok)
    {
        return GuidProbe::Unreadable;
    }
    GuidProbe probe = GuidProbe::Unreadable;

    // The request goes to the interface (high byte of wValue: interface, low byte: page 0);
    // some units only answer it addressed to the device.
    const uint16_t value = static_cast<uint16_t>(interfaceNumber << 8);
    // The second recipient is tried unless the first one published the GUID, even when the first
    // was read and did not have it.
    for (const uint8_t requestType : {kVendorFromInterface, kVendorFromDevice})
    {
        const std::vector<uint8_t> header =
            VendorIn(handle, requestType, vendorCode, value, msos::kExtendedPropertiesIndex,
                     msos::kFeatureHeaderSize);
        // A short header holds no complete length, so this recipient is given up and the next one
        // tried.
        if (header.size() < msos::kFeatureHeaderSize)
        {
            continue;
        }
        // The field has 32 bits but a control transfer takes 16. Comparing before the cast
        // matters: 70000 would wrap to 4464, whereas here it becomes 4096.
        const uint32_t declared = LoadLe32(header.data());
        const uint16_t length =
            declared < kMaxDescriptor ? static_cast<uint16_t>(declared) : kMaxDescriptor;
        const std::vector<uint8_t> descriptor = VendorIn(handle, requestType, vendorCode, value,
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

} // namespace

bool FindUnitInterface(libusb_device* device, UsbUnitEndpoints& endpoints)
{
    libusb_config_descriptor* config = nullptr;
    // Fails for a device that is not configured, which then simply does not count as a unit.
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS)
    {
        return false;
    }
    bool found = false;
    // The first fitting interface wins, and later ones are not looked at.
    for (uint8_t i = 0; i < config->bNumInterfaces && !found; ++i)
    {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1)
        {
            continue;
        }
        const libusb_interface_descriptor& alt = interface.altsetting[0];
        // Exactly two endpoints are allowed in all, so an interface with an additional interrupt
        // endpoint is refused.
        if (alt.bInterfaceClass != kDisplayUnitInterfaceClass || alt.bNumEndpoints != 2)
        {
            continue;
        }
        // Filled in separately, so the caller's endpoints change only when everything fits.
        UsbUnitEndpoints candidate;
        candidate.configuration = config->bConfigurationValue;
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
        // Two bulk IN endpoints would give counts of 2 and 0 and are refused. A packet size of 0
        // is refused because CLibusbChannel::Write takes a remainder by it.
        if (bulkIn == 1 && bulkOut == 1 && candidate.outMaxPacket != 0)
        {
            endpoints = candidate;
            found = true;
        }
    }
    // The loop has no return inside, so the descriptor is freed whether or not an interface was
    // found.
    libusb_free_config_descriptor(config);
    return found;
}

GuidProbe ProbeInterfaceGuid(libusb_device_handle* handle, const InterfaceGuid& guid,
                             uint8_t interfaceNumber)
{
    const GuidProbe v20 = PublishedInMsOs20(handle, guid, interfaceNumber);
    if (v20 == GuidProbe::Published)
    {
        return v20;
    }
    // The 1.0 answer can only improve the result. If 2.0 was read without the class and 1.0 is
    // unreadable, this gives NotPublished, and the enumerator passes the device over instead of
    // reporting it as unreachable.
    return Better(v20, PublishedInMsOs10(handle, guid, interfaceNumber));
}
