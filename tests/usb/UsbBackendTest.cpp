// The parts of the USB backend that need no unit: unit paths and the reasons of failed opens.
#include "LibusbErrors.h"
#include "LinkErrors.h"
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

} // namespace
