// The parts of the USB backend that need no unit: unit paths, the reasons of failed opens, which
// probed devices are listed and in which order, the interface filter, what the channel sends
// (through a recording stand-in for the device calls), and which bulk reads count as a reply.
#include "LibusbChannel.h"
#include "LibusbErrors.h"
#include "LibusbUnitProbe.h"
#include "LinkErrors.h"
#include "ReplyTransfer.h"
#include "UnitListing.h"
#include "UnitPlace.h"
#include "UsbPath.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Checks the path format in both directions: places are written as text and read back to an equal
// place, and malformed text is refused without touching the output.
TEST(UsbPath, RoundTripsAndRefusesAnythingElse)
{
    // Bus 3, then the port chain 1, 4, 2 joined by dots, then the last two numbers joined by a
    // dot: "usb:3-1.4.2:1.0".
    const UsbPlace deep{3, {1, 4, 2}, 1, 0};
    EXPECT_EQ(FormatUsbPath(deep), "usb:3-1.4.2:1.0");
    const UsbPlace shallow{1, {4}, 2, 5};
    EXPECT_EQ(FormatUsbPath(shallow), "usb:1-4:2.5");
    // The third place sits on the upper edge: 255 in the three plain numbers and a chain of seven
    // ports. Bus 256 and a chain of eight ports are in the refused list below.
    for (const UsbPlace& place : {deep, shallow, UsbPlace{255, {1, 2, 3, 4, 5, 6, 7}, 255, 255}})
    {
        UsbPlace parsed;
        ASSERT_TRUE(ParseUsbPath(FormatUsbPath(place), parsed)) << FormatUsbPath(place);
        EXPECT_EQ(parsed, place);
    }
    // Each text breaks the format in one place: a missing or foreign prefix, a missing part, an
    // empty port, a number out of range, a minus sign, or something left over at the end, where
    // even a single space counts.
    for (const char* path : {"", "usb:", "sim:1-4:1.0", "usb:1-4", "usb:1-4:1", "usb:1-4:1.0x",
                             "usb:1-:1.0", "usb:256-4:1.0", "usb:1-4..2:1.0",
                             "usb:1-1.2.3.4.5.6.7.8:1.0", "usb:-1-4:1.0", "usb:1-4:1.0 "})
    {
        // Filled with nines beforehand, so that a parser which writes some fields before it finds
        // the mistake is caught by the comparison below.
        UsbPlace parsed{9, {9}, 9, 9};
        EXPECT_FALSE(ParseUsbPath(path, parsed)) << path;
        EXPECT_EQ(parsed, (UsbPlace{9, {9}, 9, 9})) << path;
    }
}

TEST(UsbPath, GivesTheBusAndPortChainOfAUnitPath)
{
    // Here the port chain comes back as text, not as a list of numbers, and the part after the
    // second colon is dropped.
    const auto deep = UsbPlaceOfPath("usb:3-1.4.2:1.0");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->bus, 3U);
    EXPECT_EQ(deep->ports, "1.4.2");
    // A two-digit port directly on the bus: "12" has to stay one port and not turn into a chain of
    // 1 and 2.
    const auto root = UsbPlaceOfPath("usb:1-12:1.0");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->bus, 1U);
    EXPECT_EQ(root->ports, "12");
    // A path of another kind, or none, gives an empty result rather than a place with zeros in it.
    EXPECT_FALSE(UsbPlaceOfPath("sim:/run/user/1000/lumo-sim/unit0"));
    EXPECT_FALSE(UsbPlaceOfPath(""));
}

// Feeds libusb open errors to UsbOpenFailure and checks both results: the link error it returns
// and the one-line reason it writes for the user.
TEST(UsbOpenFailure, NamesTheCauseAndTheFix)
{
    // libusb's error codes: ACCESS -3, NO_DEVICE -4, NOT_FOUND -5, BUSY -6, NO_MEM -11, IO -1.
    struct Case
    {
        int code;
        uint32_t error;
        // Fragments that must occur somewhere in the reason. Their order and the words between
        // them are left free, so the wording can change without breaking the test.
        std::vector<const char*> parts;
    };
    // Codes -4 and -5 share kLinkUnitGone, since both mean the device is no longer there to open.
    // Code -1 has no case of its own and shows the general failure, whose reason carries libusb's
    // name for the code.
    const Case cases[] = {
        {-3,
         kLinkAccessDenied,
         {"no permission", "usb:1-4:1.0", "70-lumo-display-unit.rules", "re-plug the unit"}},
        {-6, kLinkBusy, {"usb:1-4:1.0", "in use by another program"}},
        {-4, kLinkUnitGone, {"usb:1-4:1.0", "gone"}},
        {-5, kLinkUnitGone, {"gone"}},
        {-11, kLinkNotEnoughMemory, {"out of memory"}},
        {-1, kLinkGeneralFailure, {"could not be opened", "LIBUSB_ERROR_IO"}},
    };
    for (const Case& c : cases)
    {
        std::string reason;
        EXPECT_EQ(UsbOpenFailure(c.code, "usb:1-4:1.0", reason), c.error) << c.code;
        for (const char* part : c.parts)
        {
            EXPECT_NE(reason.find(part), std::string::npos) << c.code << ": " << reason;
        }
        EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
    }
}

using Outcome = ProbedUsbDevice::Outcome;

// The description is built from the path, so a test can tell whether a description stayed with its
// own device after reordering.
ProbedUsbDevice Probed(const char* path, Outcome outcome)
{
    return {{path, std::string("unit at ") + path}, outcome};
}

// Units that answered come first, then the unreachable ones, each group in the order it was
// probed. Devices of another class are left out.
TEST(UnitListing, ListsUnitsThenUnreachableOnesInBusOrderAndNeverOtherClasses)
{
    // The first device on the bus is an unreachable one on purpose: a plain copy in probe order
    // would put it at the front and fail.
    const std::vector<ProbedUsbDevice> probed = {
        Probed("usb:1-1:1.0", Outcome::Unreachable), Probed("usb:1-2:1.0", Outcome::OtherClass),
        Probed("usb:1-3:1.0", Outcome::Unit),        Probed("usb:1-4:1.0", Outcome::Unreachable),
        Probed("usb:2-1:1.0", Outcome::Unit),
    };
    // An entry from an earlier listing, which must be replaced and not added to.
    std::vector<PresentDevice> devices = {{"stale", "stale"}};
    ListProbedUnits(probed, devices);
    std::vector<std::pair<std::string, bool>> listed;
    for (const PresentDevice& device : devices)
    {
        listed.emplace_back(device.path, device.answered);
    }
    // An unreachable unit (hung, busy, no permission) is seen, but never comes first.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"usb:1-3:1.0", true},
                                                                 {"usb:2-1:1.0", true},
                                                                 {"usb:1-1:1.0", false},
                                                                 {"usb:1-4:1.0", false}}));
    EXPECT_EQ(devices[0].description, "unit at usb:1-3:1.0");

    // With nothing but another class probed, the four entries of the listing above must go too,
    // leaving the list empty.
    ListProbedUnits({Probed("usb:1-2:1.0", Outcome::OtherClass)}, devices);
    EXPECT_TRUE(devices.empty());
}

// Runs successive listings through one CListingChanges, which compares each with the one before
// and reports arrivals and departures. A device counts as the same only while both its place and
// its bus address stay the same.
TEST(UnitListing, ListingsTellAUnitSwappedInAtTheSamePortByItsBusAddress)
{
    CListingChanges changes;
    std::vector<std::string> events;
    // Counts the calls of the probing callback, to show that a device already known is not probed
    // again.
    std::size_t probes = 0;
    // Passes one listing to Take with two callbacks: the first probes the listed device at an
    // index, the second receives each change. The events are cleared first, so every expectation
    // below sees the changes of the latest listing alone.
    const auto take = [&](const std::vector<ListedUsbDevice>& listed)
    {
        events.clear();
        changes.Take(
            listed,
            [&](std::size_t i) -> std::optional<PresentDevice>
            {
                ++probes;
                return PresentDevice{"usb:" + listed[i].place + ":1.0", "a unit"};
            },
            [&](UnitEvent::Kind kind, const PresentDevice& device) {
                events.push_back((kind == UnitEvent::Kind::Arrived ? "arrived " : "left ") +
                                 device.path);
            });
    };
    // Place "1-4" at bus address 5. The first listing has nothing to compare with, so the device
    // is probed and arrives.
    take({{"1-4", 5}});
    EXPECT_EQ(events, std::vector<std::string>{"arrived usb:1-4:1.0"});
    take({{"1-4", 5}}); // still there: not asked again
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(probes, 1u);
    // The address goes from 5 to 6 at the same place. The old unit has to leave before the new one
    // arrives, because both have the same path and a receiver handling them the other way round
    // would drop the new one.
    take({{"1-4", 6}}); // another unit at that port within a listing
    EXPECT_EQ(events, (std::vector<std::string>{"left usb:1-4:1.0", "arrived usb:1-4:1.0"}));
    // The listing is empty, yet the event still names the path, so CListingChanges has to keep the
    // device it reported on arrival.
    take({});
    EXPECT_EQ(events, std::vector<std::string>{"left usb:1-4:1.0"});
}

// Covers every pairing of the three probe results with known or unknown ids.
TEST(UnitListing, OnlyADeviceThatPublishesTheClassIsAUnit)
{
    struct Case
    {
        GuidProbe probe;
        // Decides the outcome only when the class could not be read: with our ids the device is
        // shown as unreachable, with others it is ignored. When the probe gave an answer, the ids
        // change nothing.
        bool ourIds;
        Outcome outcome;
    };
    const Case cases[] = {
        {GuidProbe::Published, true, Outcome::Unit},
        {GuidProbe::Published, false, Outcome::Unit},
        {GuidProbe::NotPublished, true, Outcome::OtherClass}, // our ids, another class
        {GuidProbe::NotPublished, false, Outcome::OtherClass},
        {GuidProbe::Unreadable, true, Outcome::Unreachable},
        {GuidProbe::Unreadable, false, Outcome::OtherClass},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProbeOutcome(c.probe, c.ourIds), c.outcome)
            << static_cast<int>(c.probe) << " " << c.ourIds;
    }
}

// Interface descriptors of one configuration, for the discovery filter.
struct Interface
{
    uint8_t interfaceClass;
    std::vector<libusb_endpoint_descriptor> endpoints;
};

// The remaining fields are zeroed. The default of 512 bytes is the bulk packet size of high-speed
// USB.
libusb_endpoint_descriptor Endpoint(uint8_t address, uint8_t type, uint16_t maxPacket = 512)
{
    libusb_endpoint_descriptor endpoint{};
    endpoint.bEndpointAddress = address;
    endpoint.bmAttributes = type;
    endpoint.wMaxPacketSize = maxPacket;
    return endpoint;
}

// Lays the interfaces out as the linked C structures libusb would hand over and runs
// FindUnitInterface on them. The pointers lead into the argument and into local vectors, so they
// hold only until this function returns.
bool FindIn(const std::vector<Interface>& interfaces, UsbUnitEndpoints& found)
{
    // Both vectors get their full size up front. Growing them in the loop could move the elements
    // and leave the altsetting pointers dangling.
    std::vector<libusb_interface_descriptor> alts(interfaces.size());
    std::vector<libusb_interface> list(interfaces.size());
    for (std::size_t i = 0; i < interfaces.size(); ++i)
    {
        // An interface's number is its position in the list, which is what the expected
        // interfaceNumber in the cases refers to.
        alts[i].bInterfaceNumber = static_cast<uint8_t>(i);
        alts[i].bInterfaceClass = interfaces[i].interfaceClass;
        alts[i].bNumEndpoints = static_cast<uint8_t>(interfaces[i].endpoints.size());
        alts[i].endpoint = interfaces[i].endpoints.data();
        list[i].altsetting = &alts[i];
        list[i].num_altsetting = 1;
    }
    libusb_config_descriptor config{};
    config.bConfigurationValue = 1;
    config.bNumInterfaces = static_cast<uint8_t>(list.size());
    config.interface = list.data();
    return FindUnitInterface(config, found);
}

// An interface is taken when its class is 0xFF, vendor specific, and it has one bulk endpoint in
// each direction. The search goes on past interfaces that do not fit.
TEST(UnitInterface, OnlyAVendorInterfaceWithOneBulkPairIsTaken)
{
    // The top bit of an endpoint address gives the direction: 0x81 is endpoint 1 IN, 0x02 is
    // endpoint 2 OUT.
    const auto bulkIn = Endpoint(0x81, LIBUSB_TRANSFER_TYPE_BULK);
    const auto bulkOut = Endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK);
    const auto interruptIn = Endpoint(0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    struct Case
    {
        const char* why;
        std::vector<Interface> interfaces;
        bool found;
        uint8_t interfaceNumber;
    };
    // In the third case the matching interface comes second and lists OUT before IN, so neither
    // the position of the interface nor the order of its endpoints may matter.
    const Case cases[] = {
        {"vendor class, bulk pair", {{0xFF, {bulkIn, bulkOut}}}, true, 0},
        {"mass storage with a bulk pair", {{0x08, {bulkIn, bulkOut}}}, false, 0},
        {"a device of another class first",
         {{0x08, {bulkIn, bulkOut}}, {0xFF, {bulkOut, bulkIn}}},
         true,
         1},
        {"vendor class, interrupt IN", {{0xFF, {interruptIn, bulkOut}}}, false, 0},
        {"vendor class, two bulk OUT", {{0xFF, {bulkOut, bulkOut}}}, false, 0},
    };
    for (const Case& c : cases)
    {
        UsbUnitEndpoints found;
        // Stops the test on a mismatch, since the fields checked below mean something only after a
        // successful search.
        ASSERT_EQ(FindIn(c.interfaces, found), c.found) << c.why;
        if (c.found)
        {
            EXPECT_EQ(found.interfaceNumber, c.interfaceNumber) << c.why;
            EXPECT_EQ(found.endpointIn, 0x81) << c.why;
            EXPECT_EQ(found.endpointOut, 0x02) << c.why;
            EXPECT_EQ(found.outMaxPacket, 512) << c.why;
            EXPECT_EQ(found.configuration, 1) << c.why;
        }
    }
}

// Stands in for a claimed unit's device calls: writes each call as one line to a log, and
// answers bulk transfers with the next scripted result (success, all bytes, when none is left).
// A write ended in the same submission is taken only when endInOne says the kernel can.
class CRecordedDevice final : public IUsbDeviceCalls
{
public:
    // Keeps a reference to the log, not a copy. The log must outlive this object, and with it the
    // channel that owns it, and can still be read once both are gone.
    CRecordedDevice(std::vector<std::string>& log, std::vector<int> bulkResults = {},
                    bool endInOne = false)
        : m_log(log), m_bulkResults(std::move(bulkResults)), m_endInOne(endInOne)
    {
    }

    // When refusing, it writes no log line and uses up no scripted result, so the log shows just
    // the calls the channel falls back to. Otherwise it goes through BulkTransfer and marks the
    // line that call added.
    int BulkWriteWithEnd(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                         unsigned timeoutMs) override
    {
        if (!m_endInOne)
        {
            transferred = 0;
            return LIBUSB_ERROR_NOT_SUPPORTED;
        }
        const int result = BulkTransfer(endpoint, data, length, transferred, timeoutMs);
        m_log.back() += " ended";
        return result;
    }

    // Takes the next scripted result off the front of the list. The data pointer is ignored, so a
    // read leaves the caller's buffer as it was.
    int BulkTransfer(uint8_t endpoint, uint8_t*, int length, int& transferred,
                     unsigned timeoutMs) override
    {
        timeouts.push_back(timeoutMs);
        m_log.push_back(Hex("bulk", endpoint) + " " + std::to_string(length));
        int result = LIBUSB_SUCCESS;
        if (!m_bulkResults.empty())
        {
            result = m_bulkResults.front();
            m_bulkResults.erase(m_bulkResults.begin());
        }
        // A failed transfer reports no bytes moved; partial transfers are not simulated.
        transferred = result == LIBUSB_SUCCESS ? length : 0;
        return result;
    }
    // Logs type, request, value, index and length in that order, the type in hex and the others in
    // decimal, and reports success with no data.
    int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t*, uint16_t length, unsigned timeoutMs) override
    {
        timeouts.push_back(timeoutMs);
        m_log.push_back(Hex("control", requestType) + " " + std::to_string(request) + " " +
                        std::to_string(value) + " " + std::to_string(index) + " " +
                        std::to_string(length));
        return 0;
    }
    // Takes no time-out and so adds nothing to timeouts, which matters where a test counts the
    // entries.
    int ClearHalt(uint8_t endpoint) override
    {
        m_log.push_back(Hex("clear halt", endpoint));
        return 0;
    }

    // The time-out of every transfer, in order.
    std::vector<unsigned> timeouts;

private:
    // Two hex digits after the name: Hex("bulk", 0x02) gives "bulk 02".
    static std::string Hex(const char* what, uint8_t byte)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s %02x", what, byte);
        return text;
    }

    std::vector<std::string>& m_log;
    std::vector<int> m_bulkResults;
    bool m_endInOne;
};

// Interface number 3 differs from the other values here, so it can be recognised in the log as the
// index of the reset request.
UsbUnitEndpoints UnitEndpoints(uint16_t outMaxPacket)
{
    UsbUnitEndpoints endpoints;
    endpoints.configuration = 1;
    endpoints.interfaceNumber = 3;
    endpoints.endpointIn = 0x81;
    endpoints.endpointOut = 0x02;
    endpoints.outMaxPacket = outMaxPacket;
    return endpoints;
}

// The receiver knows a bulk transfer is over when a packet shorter than the maximum arrives. A
// write that fills its last packet therefore needs an empty one behind it, either as a second call
// or added by the kernel in the same submission.
TEST(LibusbChannel, AWriteOfWholePacketsEndsWithAZeroLengthPacket)
{
    struct Case
    {
        uint16_t maxPacket;
        uint32_t size;
        std::vector<int> results;
        std::vector<std::string> calls;
        uint32_t written;
        bool endInOne = false;
    };
    // With 512-byte packets, 1024 bytes are two full packets and need the empty one, while 1000
    // are 512 + 488 and the short packet already ends the transfer. With 64-byte packets, 1024
    // bytes are 16 full ones.
    const Case cases[] = {
        {512, 1024, {}, {"bulk 02 1024", "bulk 02 0"}, 1024},
        {512, 512, {}, {"bulk 02 512", "bulk 02 0"}, 512},
        {64, 1024, {}, {"bulk 02 1024", "bulk 02 0"}, 1024},
        {512, 1000, {}, {"bulk 02 1000"}, 1000},
        {512, 32, {}, {"bulk 02 32"}, 32},
        // Without its end the unit would wait for the rest of a packet that never comes.
        {512, 1024, {LIBUSB_SUCCESS, LIBUSB_ERROR_TIMEOUT}, {"bulk 02 1024", "bulk 02 0"}, 0},
        {512, 1024, {LIBUSB_ERROR_PIPE}, {"bulk 02 1024"}, 0},
        // Where the kernel ends the transfer itself: one submission.
        {512, 1024, {}, {"bulk 02 1024 ended"}, 1024, true},
        {64, 64, {}, {"bulk 02 64 ended"}, 64, true},
        {512, 1000, {}, {"bulk 02 1000"}, 1000, true},
        {512, 1024, {LIBUSB_ERROR_TIMEOUT}, {"bulk 02 1024 ended"}, 0, true},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        // A fresh channel and device for each case, so scripted results and log lines cannot carry
        // over into the next.
        CLibusbChannel channel(std::make_unique<CRecordedDevice>(log, c.results, c.endInOne),
                               UnitEndpoints(c.maxPacket));
        const std::vector<uint8_t> data(c.size, 0x5A);
        // Write reports the whole size or 0. If the data went through but the empty packet timed
        // out, the result is 0 even though 1024 bytes were transferred.
        EXPECT_EQ(channel.Write(data.data(), c.size), c.written) << c.maxPacket << " " << c.size;
        EXPECT_EQ(log, c.calls) << c.maxPacket << " " << c.size;
    }
}

TEST(LibusbChannel, ResetIsTheVendorRequestToTheInterfaceThenClearedHalts)
{
    // Declared outside the block so that it is compared after the channel is destroyed. A device
    // call made during destruction would show up as an extra line.
    std::vector<std::string> log;
    {
        CLibusbChannel channel(std::make_unique<CRecordedDevice>(log), UnitEndpoints(512));
        channel.Reset();
        // The read after the reset shows that the channel goes straight on to the IN endpoint,
        // asking for the full 64 bytes of the buffer.
        uint8_t reply[64];
        channel.Read(reply, sizeof reply);
    }
    // Host to device, vendor, to the interface (0x41); wIndex is the interface number.
    EXPECT_EQ(log, (std::vector<std::string>{"control 41 1 0 3 0", "clear halt 02", "clear halt 81",
                                             "bulk 81 64"}));
}

// EndWaitsBy sets a point in time, and each later transfer gets as its time-out what is left until
// then. Once that point has passed, Write, Read and Reset return without calling the device.
TEST(LibusbChannel, TransfersEndByTheEndGivenAndNoneIsMadeOnceItHasPassed)
{
    std::vector<std::string> log;
    auto recorded = std::make_unique<CRecordedDevice>(log);
    // Taken before ownership moves to the channel, and valid for as long as the channel lives.
    const CRecordedDevice& device = *recorded;
    CLibusbChannel channel(std::move(recorded), UnitEndpoints(512));
    uint8_t packet[64] = {};
    channel.EndWaitsBy(ChannelClock::now() + std::chrono::milliseconds(500));
    EXPECT_EQ(channel.Write(packet, sizeof packet), sizeof packet);
    channel.Reset();
    // One time-out from the write, whose 64 bytes fit in a short packet and need no second
    // transfer, and one from the control request of the reset.
    ASSERT_EQ(device.timeouts.size(), 2u);
    for (const unsigned timeout : device.timeouts)
    {
        EXPECT_GT(timeout, 0u) << "libusb reads 0 as no time-out at all";
        EXPECT_LE(timeout, 500u);
    }

    log.clear();
    // A point already in the past: no time is left, and the remainder must not reach libusb as 0
    // or wrap round to a huge unsigned value.
    channel.EndWaitsBy(ChannelClock::now() - std::chrono::milliseconds(1));
    EXPECT_EQ(channel.Write(packet, sizeof packet), 0u);
    EXPECT_EQ(channel.LastError(), kLinkNotAnswering);
    // A full packet, which would normally be followed by an empty one. Neither of the two may be
    // sent.
    EXPECT_EQ(channel.Write(packet, 512), 0u);
    EXPECT_EQ(channel.Read(packet, sizeof packet), 0u);
    EXPECT_EQ(channel.LastError(), kLinkNotAnswering);
    // The cleared halts are skipped along with the control request, although they take no
    // time-out.
    channel.Reset();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
}

// A reply of 32 + DataLength bytes: the header says how long the packet is.
std::vector<uint8_t> Reply(uint32_t dataLength, uint32_t extra = 0)
{
    // The bytes are filled with 0xA5. Those counted by extra lie beyond the length the header
    // declares, as if the unit had sent too much.
    std::vector<uint8_t> bytes(32 + dataLength + extra, 0xA5);
    // The length is little-endian at offset 8: 480 is 0x01E0, stored as E0 01.
    bytes[8] = static_cast<uint8_t>(dataLength);
    bytes[9] = static_cast<uint8_t>(dataLength >> 8);
    // The two upper bytes are cleared because the filler would otherwise count as part of the
    // length. This limits dataLength to 65535.
    bytes[10] = 0;
    bytes[11] = 0;
    return bytes;
}

// A reply that fills its last USB packet may come with no empty packet behind it, so the read
// times out although everything has arrived. AcceptedReplyBytes tells this from a real time-out by
// comparing the byte count with the length in the header.
TEST(ReplyTransfer, ATimeOutCountsOnlyAfterExactlyOneWholePacket)
{
    struct Case
    {
        const char* name;
        int result;
        std::vector<uint8_t> bytes;
        int transferred;
        uint32_t accepted;
    };
    // libusb's codes: success 0, IO -1, NO_DEVICE -4, TIMEOUT -7.
    constexpr int kSuccess = 0;
    constexpr int kIo = -1;
    constexpr int kNoDevice = -4;
    constexpr int kTimeout = -7;
    const std::vector<uint8_t> whole = Reply(480); // 512 bytes: no ZLP behind it
    // For a time-out the count must equal 32 + the declared length: 512 fits 32 + 480, while 256
    // is too few and 576 too many. 16 bytes do not even hold the header. A completed read counts
    // as it is, even with 0 bytes, and other errors give 0 whatever has arrived.
    const Case cases[] = {
        {"completed", kSuccess, Reply(8), 40, 40},
        {"completed, nothing", kSuccess, Reply(8), 0, 0},
        {"timed out after a whole packet", kTimeout, whole, 512, 512},
        {"timed out after a bare header", kTimeout, Reply(0), 32, 32},
        {"timed out part-way", kTimeout, whole, 256, 0},
        {"timed out with more than declared", kTimeout, Reply(480, 64), 576, 0},
        {"timed out inside the header", kTimeout, whole, 16, 0},
        {"timed out with nothing", kTimeout, whole, 0, 0},
        {"failed after a whole packet", kIo, whole, 512, 0},
        {"gone after a whole packet", kNoDevice, whole, 512, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AcceptedReplyBytes(c.result, c.transferred, c.bytes.data()), c.accepted)
            << c.name;
    }
}

// Answers GET_DESCRIPTOR requests for strings from a table keyed by (index, language), and
// notes the language each string was asked in.
class CStringDescriptors final : public IUsbDeviceCalls
{
public:
    std::map<std::pair<uint8_t, uint16_t>, std::vector<uint8_t>> strings;
    std::vector<std::pair<uint8_t, uint16_t>> asked;

    int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned) override
    {
        // Only the standard device-to-host request for a string is answered. The descriptor type
        // is in the high byte of value and the string's index in the low byte, while index carries
        // the language.
        if (requestType != LIBUSB_ENDPOINT_IN || request != LIBUSB_REQUEST_GET_DESCRIPTOR ||
            value >> 8 != LIBUSB_DT_STRING)
        {
            return LIBUSB_ERROR_PIPE;
        }
        const auto key = std::make_pair(static_cast<uint8_t>(value & 0xFF), index);
        // Noted before the lookup, so a request that ends in a stall is counted as well.
        asked.push_back(key);
        const auto found = strings.find(key);
        if (found == strings.end())
        {
            return LIBUSB_ERROR_PIPE; // a stall: no such string
        }
        // Sends no more than was asked for, as a device does when the descriptor is longer than
        // the requested length.
        const size_t size = std::min<size_t>(found->second.size(), length);
        std::memcpy(data, found->second.data(), size);
        return static_cast<int>(size);
    }
    int BulkTransfer(uint8_t, uint8_t*, int, int& transferred, unsigned) override
    {
        transferred = 0;
        return LIBUSB_ERROR_PIPE;
    }
    int BulkWriteWithEnd(uint8_t, uint8_t*, int, int& transferred, unsigned) override
    {
        transferred = 0;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    int ClearHalt(uint8_t) override { return 0; }
};

// A string descriptor of UTF-16 code units; bLength says length (default: all of them).
std::vector<uint8_t> StringDescriptor(const std::vector<uint16_t>& units, int length = -1)
{
    // The length byte covers the two header bytes and two per unit, so the seven units of
    // "LU-0042" give 16. A length passed in changes this byte alone; the units still follow in
    // full.
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(length >= 0 ? length : 2 + 2 * static_cast<int>(units.size())),
        LIBUSB_DT_STRING};
    for (const uint16_t unit : units)
    {
        // Low byte first, the order USB uses for its 16-bit values.
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Makes one unit of each char, which is right for ASCII only.
std::vector<uint16_t> Units(const std::string& ascii)
{
    return std::vector<uint16_t>(ascii.begin(), ascii.end());
}

// ReadUsbSerialNumber first asks for string 0, the list of languages, and then for the serial
// string in the first language listed. The text arrives as UTF-16 and is returned as UTF-8.
TEST(UsbSerialNumber, IsTheSerialStringInTheDevicesFirstLanguageAsUtf8)
{
    constexpr uint16_t kGerman = 0x0407;
    constexpr uint16_t kEnglish = 0x0409;
    struct Case
    {
        const char* why;
        std::vector<uint8_t> languages; // string 0; empty: the device stalls it
        uint16_t language;              // the one the serial number is kept in
        std::vector<uint8_t> serial;
        std::string expected;
    };
    // A surrogate pair becomes one four-byte character; a lone surrogate or half a unit becomes
    // U+FFFD, EF BF BD. With a length byte of 6, four bytes of text count, giving "AB"; with 7,
    // five bytes give "AB" and a replacement. The literal before "B" is split because B would be
    // read as another digit of the hex escape.
    const Case cases[] = {
        {"ASCII", StringDescriptor({kEnglish}), kEnglish, StringDescriptor(Units("LU-0042")),
         "LU-0042"},
        {"the first language listed", StringDescriptor({kGerman, kEnglish}), kGerman,
         StringDescriptor(Units("DE-1")), "DE-1"},
        {"no language list: US English", {}, kEnglish, StringDescriptor(Units("X9")), "X9"},
        {"beyond ASCII", StringDescriptor({kEnglish}), kEnglish,
         StringDescriptor({0x00DC, 0x20AC, 0xD83D, 0xDE00}),
         "\xC3\x9C\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a lone surrogate", StringDescriptor({kEnglish}), kEnglish,
         StringDescriptor({'A', 0xDC00, 'B'}),
         "A\xEF\xBF\xBD"
         "B"},
        {"bLength shorter than the transfer", StringDescriptor({kEnglish}), kEnglish,
         StringDescriptor(Units("ABCDEF"), 6), "AB"},
        {"an odd length", StringDescriptor({kEnglish}), kEnglish, StringDescriptor(Units("ABC"), 7),
         "AB\xEF\xBF\xBD"},
        {"an empty string", StringDescriptor({kEnglish}), kEnglish, StringDescriptor({}), ""},
        {"not a string descriptor",
         StringDescriptor({kEnglish}),
         kEnglish,
         {8, 1, 'A', 0, 'B', 0},
         ""},
        {"no such string", StringDescriptor({kEnglish}), kEnglish, {}, ""},
    };
    for (const Case& c : cases)
    {
        CStringDescriptors device;
        if (!c.languages.empty())
        {
            device.strings[{0, 0}] = c.languages;
        }
        // An empty vector leaves the entry out of the table, so the device stalls the request
        // instead of sending an empty string.
        if (!c.serial.empty())
        {
            device.strings[{3, c.language}] = c.serial;
        }
        EXPECT_EQ(ReadUsbSerialNumber(device, 3), c.expected) << c.why;
        // The list of languages and then the serial string, with no retries, even when either of
        // them is stalled.
        ASSERT_EQ(device.asked.size(), 2U) << c.why;
        EXPECT_EQ(device.asked.back(), std::make_pair(uint8_t{3}, c.language)) << c.why;
    }
    // iSerialNumber 0: the device has none, and nothing is asked.
    CStringDescriptors none;
    EXPECT_EQ(ReadUsbSerialNumber(none, 0), "");
    EXPECT_TRUE(none.asked.empty());
}

} // namespace
