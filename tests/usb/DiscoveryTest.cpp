// Finding and opening the unit through an enumerator; the composite order of the system one.
#include "CompositeEnumerator.h"
#include "DevClass.h"
#include "DeviceCommands.h"
#include "DisplayUnitIds.h"
#include "LinkErrors.h"
#include "LinkFakes.h"
#include "USBInterface.h"

#include <gtest/gtest.h>

namespace
{

using usbtest::CFakeEnumerator;
using usbtest::Packet;

// Open has to hand on the error it got from listing or opening, leave the link closed and keep a
// reason that can be read afterwards. The table runs through both stages: the first three cases
// fail before a path is tried, the others when the one unit present refuses to open.
TEST(Discovery, OpenFailsWithTheCauseWhenNoUnitCanBeHad)
{
    struct Case
    {
        const char* why;
        std::vector<usbtest::FakeUnit> units;
        uint32_t listError;
        bool throwOnList;
        uint32_t error;
        // Looked for as a part of the reason, so the link may put words of its own around what the
        // enumerator said.
        const char* reasonPart;
        // OpenPath calls expected: 0 when the listing gave no unit to try, 1 when a unit was found
        // but did not open.
        size_t opens;
    };
    // An exception from the listing must not escape Open: it comes back as kLinkInvalidParameter
    // with a reason. In the last case the enumerator gives an empty reason, and the text must then
    // at least name the path, usb:1-4:1.0.
    const Case cases[] = {
        {"none present", {}, 0, false, kLinkNoUnitPresent, "no display unit found", 0},
        {"listing failed",
         {},
         kLinkGeneralFailure,
         false,
         kLinkGeneralFailure,
         "USB cannot be used",
         0},
        {"listing threw", {}, 0, true, kLinkInvalidParameter, "could not be listed", 0},
        {"no permission",
         {{"usb:1-4:1.0", "unit", kLinkAccessDenied, "no permission: install the rule"}},
         0,
         false,
         kLinkAccessDenied,
         "install the rule",
         1},
        {"busy",
         {{"usb:1-4:1.0", "unit", kLinkBusy, "in use by another program"}},
         0,
         false,
         kLinkBusy,
         "in use by another program",
         1},
        {"no reason given",
         {{"usb:1-4:1.0", "unit", kLinkUnitGone, ""}},
         0,
         false,
         kLinkUnitGone,
         "usb:1-4:1.0",
         1},
    };
    for (const Case& c : cases)
    {
        CFakeEnumerator enumerator;
        enumerator.units = c.units;
        enumerator.listError = c.listError;
        enumerator.listReason = "USB cannot be used on this system";
        enumerator.throwOnList = c.throwOnList;
        CUSBInterface link(enumerator);
        EXPECT_EQ(link.Open(), c.error) << c.why;
        EXPECT_FALSE(link.IsOpen()) << c.why;
        EXPECT_NE(link.LastOpenReason().find(c.reasonPart), std::string::npos)
            << c.why << ": " << link.LastOpenReason();
        EXPECT_EQ(enumerator.openedPaths.size(), c.opens) << c.why;
    }
}

// Both units could be opened, so the order of the list decides, and the second must not be touched
// even to probe it.
TEST(Discovery, OpensTheFirstOfTwoUnitsAndOnlyThatOne)
{
    CFakeEnumerator enumerator;
    enumerator.units.push_back({"usb:1-1:1.0", "first"});
    enumerator.units.push_back({"sim:/run/unit0", "second"});
    enumerator.units[0].script->replies.push_back(Packet(kCmdCommand3));
    CUSBInterface link(enumerator);

    EXPECT_EQ(link.Open(), kLinkOk);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.LastOpenReason().empty());
    EXPECT_EQ(enumerator.openedPaths, std::vector<std::string>{"usb:1-1:1.0"});
    EXPECT_EQ(link.SendCommand3(), 0);
    EXPECT_EQ(enumerator.units[0].script->calls, "WR");
    EXPECT_EQ(enumerator.units[1].script->calls, "");
}

TEST(Discovery, OpenOnOpenAndCloseOnClosedChangeNothing)
{
    CFakeEnumerator enumerator;
    enumerator.units.push_back({"usb:1-1:1.0", "first"});
    // The channel shares this script and sets destroyed in its destructor, so the test can still
    // look at it once the link has let the channel go.
    const auto script = enumerator.units[0].script;
    CUSBInterface link(enumerator);

    EXPECT_EQ(link.Close(), kLinkOk);
    EXPECT_EQ(enumerator.listCalls, 0);

    ASSERT_EQ(link.Open(), kLinkOk);
    EXPECT_EQ(link.Open(), kLinkOk);
    // Both counts stay at 1 after the second Open, and the channel is still the one from the
    // first: replacing it would have set destroyed.
    EXPECT_EQ(enumerator.listCalls, 1);
    EXPECT_EQ(enumerator.openedPaths.size(), 1u);
    EXPECT_FALSE(script->destroyed);

    EXPECT_EQ(link.Close(), kLinkOk);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(script->destroyed);
    EXPECT_EQ(link.Close(), kLinkOk);
}

TEST(Discovery, DevInterfaceGivesThePathOfItsIndexOrNone)
{
    CFakeEnumerator enumerator;
    enumerator.units.push_back({"usb:1-1:1.0", "first"});
    enumerator.units.push_back({"usb:1-2:1.0", "second"});
    // Starts as something other than kLinkOk, so the check below proves that the constructor wrote
    // it.
    uint32_t error = 1;
    const CDevClass devClass(enumerator, kDisplayUnitInterfaceGuid, error);
    ASSERT_EQ(error, kLinkOk);

    const CDevInterface second(devClass, 1, error);
    EXPECT_EQ(error, kLinkOk);
    EXPECT_STREQ(second.GetDevicePath(), "usb:1-2:1.0");

    // Indexes count from 0, so with two units 2 is the first one past the end: it gives an error
    // and a null path.
    const CDevInterface past(devClass, 2, error);
    EXPECT_EQ(error, kLinkNoUnitPresent);
    EXPECT_EQ(past.GetDevicePath(), nullptr);
}

// A part of a composite: lists fixed paths (then those of units that did not answer) or fails,
// and says which paths it was asked to open.
class CPart : public IDeviceEnumerator
{
public:
    CPart(std::vector<std::string> paths, uint32_t error = 0, std::vector<std::string> silent = {})
        : m_Paths(paths), m_Silent(silent), m_Error(error)
    {
    }

    // Adds to devices without clearing it, unlike CFakeEnumerator::List, and a failing part
    // returns before adding anything.
    uint32_t List(const InterfaceGuid&, std::vector<PresentDevice>& devices,
                  std::string& reason) override
    {
        if (m_Error != 0)
        {
            reason = "part failed";
            return m_Error;
        }
        for (const std::string& path : m_Paths)
        {
            devices.push_back({path, "unit"});
        }
        for (const std::string& path : m_Silent)
        {
            devices.push_back({path, "unit", false});
        }
        return 0;
    }

    // Opens whatever path it is given, listed or not, so a refusal seen through a composite is not
    // this part's doing.
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string&) override
    {
        opened->push_back(path);
        error = 0;
        return std::make_unique<usbtest::CScriptedChannel>(
            std::make_shared<usbtest::ChannelScript>());
    }

    // Shared, so that a test can copy the pointer and read the list after the part itself has been
    // moved into a composite.
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

private:
    std::vector<std::string> m_Paths;
    std::vector<std::string> m_Silent;
    uint32_t m_Error;
};

std::vector<std::string> Paths(const std::vector<PresentDevice>& devices)
{
    std::vector<std::string> paths;
    for (const PresentDevice& device : devices)
    {
        paths.push_back(device.path);
    }
    return paths;
}

TEST(CompositeEnumerator, ListsUsbUnitsFirstThenSimulatedOnesAndOpensWithTheRightPart)
{
    auto usb = std::make_unique<CPart>(std::vector<std::string>{"usb:1-1:1.0", "usb:1-2:1.0"});
    auto sim = std::make_unique<CPart>(std::vector<std::string>{"sim:/run/unit0"});
    const auto usbOpened = usb->opened;
    const auto simOpened = sim->opened;
    CCompositeEnumerator composite;
    composite.Add(std::move(usb));
    composite.Add(std::move(sim));

    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(composite.List(kDisplayUnitInterfaceGuid, devices, reason), 0u);
    EXPECT_EQ(Paths(devices),
              (std::vector<std::string>{"usb:1-1:1.0", "usb:1-2:1.0", "sim:/run/unit0"}));

    uint32_t error = 1;
    EXPECT_NE(composite.OpenPath("sim:/run/unit0", error, reason), nullptr);
    EXPECT_EQ(*simOpened, std::vector<std::string>{"sim:/run/unit0"});
    EXPECT_TRUE(usbOpened->empty());

    // Neither part listed this path. It looks like a USB one, yet the composite must refuse it
    // itself, since CPart would have opened it.
    EXPECT_EQ(composite.OpenPath("usb:9-9:1.0", error, reason), nullptr);
    EXPECT_EQ(error, kLinkInvalidParameter);
}

TEST(CompositeEnumerator, UnitsThatDidNotAnswerComeAfterEveryUnitThatDid)
{
    using Names = std::vector<std::string>;
    CCompositeEnumerator composite;
    composite.Add(std::make_unique<CPart>(Names{"usb:1-1:1.0"}, 0, Names{"usb:1-2:1.0"}));
    composite.Add(std::make_unique<CPart>(Names{"sim:/run/unit1"}, 0, Names{"sim:/run/unit0"}));
    std::vector<PresentDevice> devices;
    std::string reason;
    ASSERT_EQ(composite.List(kDisplayUnitInterfaceGuid, devices, reason), 0u);
    // Two groups, each in the order the parts were added: the units that answered from both parts,
    // then the silent ones. A plain joining of the two lists would put usb:1-2:1.0 second.
    EXPECT_EQ(Paths(devices),
              (Names{"usb:1-1:1.0", "sim:/run/unit1", "usb:1-2:1.0", "sim:/run/unit0"}));

    // A single update takes the first unit listed: one that answered, from any part.
    auto hung = std::make_unique<CPart>(Names{}, 0, Names{"usb:1-2:1.0"});
    const auto hungOpened = hung->opened;
    CCompositeEnumerator units;
    units.Add(std::move(hung));
    units.Add(std::make_unique<CPart>(Names{"sim:/run/unit1"}));
    CUSBInterface link(units);
    ASSERT_EQ(link.Open(), kLinkOk);
    // The hung part was added first, but its only unit did not answer, so Open went to
    // sim:/run/unit1 in the second part.
    EXPECT_TRUE(hungOpened->empty());
}

TEST(CompositeEnumerator, AFailingPartExplainsAnEmptyListOnly)
{
    struct Case
    {
        const char* why;
        std::vector<std::string> simPaths;
        uint32_t error;
        size_t units;
    };
    const Case cases[] = {
        {"the other part has units", {"sim:/run/unit0"}, 0, 1},
        {"nothing anywhere", {}, kLinkGeneralFailure, 0},
    };
    for (const Case& c : cases)
    {
        CCompositeEnumerator composite;
        // This part fails in both cases; what changes is whether the second part has a unit to
        // offer.
        composite.Add(std::make_unique<CPart>(std::vector<std::string>{}, kLinkGeneralFailure));
        composite.Add(std::make_unique<CPart>(c.simPaths));
        std::vector<PresentDevice> devices;
        std::string reason;
        EXPECT_EQ(composite.List(kDisplayUnitInterfaceGuid, devices, reason), c.error) << c.why;
        EXPECT_EQ(devices.size(), c.units) << c.why;
        // With a unit listed the failure is dropped altogether and reason stays empty; with none,
        // the part's code and text come through unchanged.
        EXPECT_EQ(reason, c.error != 0 ? "part failed" : "") << c.why;
    }
}

} // namespace
