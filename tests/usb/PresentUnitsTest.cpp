// The one-line-per-unit listing behind --list.
#include "PresentUnits.h"
#include "DeviceCommands.h"
#include "LinkErrors.h"
#include "LinkFakes.h"

#include <gtest/gtest.h>

namespace
{

using usbtest::Packet;

TEST(PresentUnits, OneLinePerUnitWithItsIdentityOrWhyNot)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.units.push_back({"usb:1-1:1.0", "USB 1209:0001"});
    enumerator.units.push_back({"usb:1-2:1.0", "USB 1209:0001 (no permission)", kLinkAccessDenied,
                                "no permission: install the udev rule"});
    enumerator.units.push_back({"sim:/run/unit0", "simulated"});
    enumerator.units.push_back({"sim:/run/unit1", "simulated"});
    enumerator.units[0].script->replies.push_back(
        Packet(kCmdIdentify, {{12, 2}, {16, 0x07001100}, {20, 0}}));
    enumerator.units[2].script->replies.push_back(
        Packet(kCmdIdentify, {{12, 1}, {16, 0x0A000500}, {20, 1}}));
    // unit1 never answers

    std::vector<std::string> lines;
    EXPECT_EQ(ListPresentUnits(enumerator, lines), kLinkOk);
    const std::vector<std::string> expected = {
        "usb:1-1:1.0  USB 1209:0001  type 2  App. Ver. 7.11",
        "usb:1-2:1.0  USB 1209:0001 (no permission)  cannot open: no permission: install the "
        "udev rule",
        "sim:/run/unit0  simulated  type 1  Boot Ver. A.05",
        "sim:/run/unit1  simulated  no answer to Identify",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(enumerator.openedPaths,
              (std::vector<std::string>{"usb:1-1:1.0", "usb:1-2:1.0", "sim:/run/unit0",
                                        "sim:/run/unit1"}));
}

TEST(PresentUnits, ListingThatFailsGivesItsReason)
{
    usbtest::CFakeEnumerator enumerator;
    enumerator.listError = kLinkGeneralFailure;
    enumerator.listReason = "USB cannot be used on this system";
    std::vector<std::string> lines;
    EXPECT_EQ(ListPresentUnits(enumerator, lines), kLinkGeneralFailure);
    EXPECT_EQ(lines, std::vector<std::string>{"USB cannot be used on this system"});

    enumerator.listError = 0;
    lines.clear();
    EXPECT_EQ(ListPresentUnits(enumerator, lines), kLinkOk);
    EXPECT_TRUE(lines.empty());
}

} // namespace
