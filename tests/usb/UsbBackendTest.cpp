// The parts of the USB backend that need no unit: unit paths, the reasons of failed opens, which
// probed devices are listed, and which bulk reads count as a reply.
#include "LibusbErrors.h"
#include "LinkErrors.h"
#include "ReplyTransfer.h"
#include "UnitListing.h"
#include "UnitPlace.h"
#include "UsbPath.h"

#include <gtest/gtest.h>

namespace
{

TEST(UsbPath, RoundTripsAndRefusesAnythingElse)
{
    const UsbPlace deep{3, {1, 4, 2}, 1, 0};
    EXPECT_EQ(FormatUsbPath(deep), "usb:3-1.4.2:1.0");
    const UsbPlace shallow{1, {4}, 2, 5};
    EXPECT_EQ(FormatUsbPath(shallow), "usb:1-4:2.5");
    for (const UsbPlace& place : {deep, shallow, UsbPlace{255, {1, 2, 3, 4, 5, 6, 7}, 255, 255}})
    {
        UsbPlace parsed;
        ASSERT_TRUE(ParseUsbPath(FormatUsbPath(place), parsed)) << FormatUsbPath(place);
        EXPECT_EQ(parsed, place);
    }
    for (const char* path : {"", "usb:", "sim:1-4:1.0", "usb:1-4", "usb:1-4:1", "usb:1-4:1.0x",
                             "usb:1-:1.0", "usb:256-4:1.0", "usb:1-4..2:1.0",
                             "usb:1-1.2.3.4.5.6.7.8:1.0", "usb:-1-4:1.0", "usb:1-4:1.0 "})
    {
        UsbPlace parsed{9, {9}, 9, 9};
        EXPECT_FALSE(ParseUsbPath(path, parsed)) << path;
        EXPECT_EQ(parsed, (UsbPlace{9, {9}, 9, 9})) << path;
    }
}

TEST(UsbPath, GivesTheBusAndPortChainOfAUnitPath)
{
    const auto deep = UsbPlaceOfPath("usb:3-1.4.2:1.0");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->bus, 3U);
    EXPECT_EQ(deep->ports, "1.4.2");
    const auto root = UsbPlaceOfPath("usb:1-12:1.0");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->bus, 1U);
    EXPECT_EQ(root->ports, "12");
    EXPECT_FALSE(UsbPlaceOfPath("sim:/run/user/1000/lumo-sim/unit0"));
    EXPECT_FALSE(UsbPlaceOfPath(""));
}

TEST(UsbOpenFailure, NamesTheCauseAndTheFix)
{
    // libusb's error codes: ACCESS -3, NO_DEVICE -4, NOT_FOUND -5, BUSY -6, NO_MEM -11, IO -1.
    struct Case
    {
        int code;
        uint32_t error;
        std::vector<const char*> parts;
    };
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

ProbedUsbDevice Probed(const char* path, Outcome outcome, uint32_t error = kLinkOk,
                       const char* reason = "")
{
    return {{path, std::string("unit at ") + path}, outcome, error, reason};
}

TEST(UnitListing, ListsOnlyUnitsWhoseClassWasReadInBusOrder)
{
    const std::vector<ProbedUsbDevice> probed = {
        Probed("usb:1-1:1.0", Outcome::Unreachable, kLinkAccessDenied, "no permission ..."),
        Probed("usb:1-2:1.0", Outcome::OtherClass),
        Probed("usb:1-3:1.0", Outcome::Unit),
        Probed("usb:1-4:1.0", Outcome::Unreachable, kLinkBusy, "busy ..."),
        Probed("usb:2-1:1.0", Outcome::Unit),
    };
    std::vector<PresentDevice> devices;
    std::string reason = "untouched";
    ASSERT_EQ(ListUsableUnits(probed, devices, reason), kLinkOk);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].path, "usb:1-3:1.0"); // the unusable one is never index 0
    EXPECT_EQ(devices[1].path, "usb:2-1:1.0");
    EXPECT_EQ(devices[0].description, "unit at usb:1-3:1.0");
    EXPECT_EQ(reason, "untouched");
}

TEST(UnitListing, WithoutAUsableUnitGivesWhatOpeningTheFirstUnreachableOneReports)
{
    struct Case
    {
        const char* name;
        std::vector<ProbedUsbDevice> probed;
        uint32_t error;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing", {}, kLinkOk, ""},
        {"another class only", {Probed("usb:1-2:1.0", Outcome::OtherClass)}, kLinkOk, ""},
        {"no permission",
         {Probed("usb:1-2:1.0", Outcome::OtherClass),
          Probed("usb:1-3:1.0", Outcome::Unreachable, kLinkAccessDenied, "no permission at 1-3"),
          Probed("usb:1-4:1.0", Outcome::Unreachable, kLinkBusy, "busy at 1-4")},
         kLinkAccessDenied,
         "no permission at 1-3"},
        {"class unreadable without an error number",
         {Probed("usb:1-3:1.0", Outcome::Unreachable, kLinkOk, "says no class")},
         kLinkGeneralFailure,
         "says no class"},
    };
    for (const Case& c : cases)
    {
        std::vector<PresentDevice> devices = {{"stale", "stale"}};
        std::string reason;
        EXPECT_EQ(ListUsableUnits(c.probed, devices, reason), c.error) << c.name;
        EXPECT_TRUE(devices.empty()) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

// A reply of 32 + DataLength bytes: the header says how long the packet is.
std::vector<uint8_t> Reply(uint32_t dataLength, uint32_t extra = 0)
{
    std::vector<uint8_t> bytes(32 + dataLength + extra, 0xA5);
    bytes[8] = static_cast<uint8_t>(dataLength);
    bytes[9] = static_cast<uint8_t>(dataLength >> 8);
    bytes[10] = 0;
    bytes[11] = 0;
    return bytes;
}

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

} // namespace
