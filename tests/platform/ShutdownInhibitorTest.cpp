// The shutdown locks and the power state against a logind and a power daemon of the test's own
// (mocks on a private bus), and against the cases where there is none: no bus, a bus without
// them, a bus that never answers.
#include "ShutdownInhibitor.h"
#include "MockLogind.h"
#include "PowerSupply.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{

// The test of the full lock looks for both texts, in quotes, in the mock's list, so a change here
// needs the same change there.
const char kWho[] = "Vantor Plus Display Update";
const char kWhy[] = "The display unit is being updated.";

// Points the system bus at address for the life of the object.
class CSystemBusAt
{
public:
    // The last argument replaces a value that is already set, so the test does not depend on the
    // environment it was started in.
    explicit CSystemBusAt(const std::string& address)
    {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    // Removes the variable instead of restoring an earlier value, so the lives of two such objects
    // must not overlap.
    ~CSystemBusAt() { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
    // A copy would unset the variable when it went, while the first object still counted on it.
    CSystemBusAt(const CSystemBusAt&) = delete;
    CSystemBusAt& operator=(const CSystemBusAt&) = delete;
};

TEST(ShutdownInhibitor, HoldsLogindsBlockLockUntilReleased)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    // Declared after the mock, so it is destroyed first and the variable is gone before the bus it
    // names.
    const CSystemBusAt bus(logind.Address());

    CShutdownInhibitor lock(kWho, kWhy);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_EQ(lock.Held(), CShutdownInhibitor::Scope::Full);
    const std::string held = logind.Inhibitors();
    EXPECT_EQ(LockCount(held), 1) << held;
    const std::string fields[] = {
        "\"shutdown:sleep:idle:handle-power-key:handle-suspend-key:handle-hibernate-key:"
        "handle-lid-switch\"",
        "\"Vantor Plus Display Update\"", "\"The display unit is being updated.\"", "\"block\""};
    for (const std::string& field : fields)
    {
        EXPECT_NE(held.find(field), std::string::npos) << field << " in " << held;
    }

    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    // The count is waited for and not read once, as the mock may notice the release a little after
    // Release returns.
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

TEST(ShutdownInhibitor, FallsBackToShutdownAndSleepWhenTheHandleLocksAreRefused)
{
    CMockLogind logind(CMockLogind::Logind::RefusesHandles);
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    const CSystemBusAt bus(logind.Address());

    CShutdownInhibitor lock(kWho, kWhy);
    EXPECT_EQ(lock.Held(), CShutdownInhibitor::Scope::Plain);
    const std::string held = logind.Inhibitors();
    EXPECT_EQ(LockCount(held), 1) << held;
    // The quotes are part of the search: in the full list a colon follows "sleep", so this matches
    // the short list alone.
    EXPECT_NE(held.find("\"shutdown:sleep\""), std::string::npos) << held;
    lock.Release();
    EXPECT_EQ(lock.Held(), CShutdownInhibitor::Scope::None);
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

TEST(ShutdownInhibitor, ReleasedWhenItGoes)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    const CSystemBusAt bus(logind.Address());
    {
        // No call to Release here: the end of the block has to drop the lock through the
        // destructor.
        const CShutdownInhibitor lock(kWho, kWhy);
        ASSERT_EQ(LockCount(logind.Inhibitors()), 1);
    }
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

TEST(ShutdownInhibitor, NoneWithoutABusOrLogind)
{
    CTestFolder folder;
    {
        // The folder is fresh and nothing listens at this path, so connecting fails. The block
        // ends before the next address is set.
        const CSystemBusAt bus("unix:path=" + (folder / "no-bus").string());
        // The temporary lives to the end of the statement, long enough for IsHeld to be asked.
        EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
    }
    CMockLogind busAlone(false);
    ASSERT_TRUE(busAlone.Ready()) << busAlone.Problem();
    const CSystemBusAt bus(busAlone.Address());
    EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
}

// A socket that takes connections into its backlog and never says a word.
class CSilentBus
{
public:
    CSilentBus()
    {
        // The listener is set up before the address is published. The kernel completes a
        // connection into the backlog without an accept, so a client connects and then waits for
        // an answer that does not come.
        const std::string path = (m_folder / "silent").string();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Stops one byte short of the zeroed array, which keeps the path null-terminated.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        // The chain stops at the first call that fails and leaves this false; the tests assert it
        // before they measure a time.
        listening =
            m_listener >= 0 &&
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(m_listener, 4) == 0;
        m_bus = std::make_unique<CSystemBusAt>("unix:path=" + path);
    }
    // The body runs before the members go: the socket closes, then m_bus unsets the variable, and
    // the folder is removed last.
    ~CSilentBus() { ::close(m_listener); }
    CSilentBus(const CSilentBus&) = delete;
    CSilentBus& operator=(const CSilentBus&) = delete;

    bool listening = false;

private:
    CTestFolder m_folder;
    int m_listener = -1;
    std::unique_ptr<CSystemBusAt> m_bus;
};

struct PowerCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    bool withDaemon;
    MockPower power;
    PowerState expected; // known, onBattery, levelKnown, percent
    bool low;
};

class PowerSupply : public ::testing::TestWithParam<PowerCase>
{
};

TEST_P(PowerSupply, ReadsWhatTheDaemonSays)
{
    const PowerCase& c = GetParam();
    CMockLogind bus(CMockLogind::Logind::None);
    ASSERT_TRUE(bus.Ready()) << bus.Problem();
    if (c.withDaemon)
    {
        // Without this call the bus is up but has no power daemon, which must read as nothing
        // known.
        ASSERT_TRUE(bus.StartPower(c.power)) << bus.Problem();
    }
    const CSystemBusAt address(bus.Address());
    const PowerState power = ReadPowerState();
    EXPECT_EQ(power.known, c.expected.known);
    EXPECT_EQ(power.onBattery, c.expected.onBattery);
    EXPECT_EQ(power.levelKnown, c.expected.levelKnown);
    EXPECT_DOUBLE_EQ(power.percent, c.expected.percent);
    // Low needs both battery supply and a level under the threshold: 9.5 on battery is low, 10 on
    // battery is not, and neither is 5 on mains.
    EXPECT_EQ(IsBatteryLow(power), c.low);
}

INSTANTIATE_TEST_SUITE_P(
    EachSupply, PowerSupply,
    ::testing::Values(
        PowerCase{"Mains", true, {false, std::nullopt}, {true, false, false, 0}, false},
        PowerCase{"MainsCharging", true, {false, 5.0}, {true, false, true, 5}, false},
        PowerCase{"BatteryAbove", true, {true, 64.0}, {true, true, true, 64}, false},
        PowerCase{"BatteryAtTheThreshold", true, {true, 10.0}, {true, true, true, 10}, false},
        PowerCase{"BatteryBelow", true, {true, 9.5}, {true, true, true, 9.5}, true},
        PowerCase{"OnBatteryWithoutOne", true, {true, std::nullopt}, {true, true, false, 0}, false},
        PowerCase{"NoDaemon", false, {}, {false, false, false, 0}, false}),
    [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

TEST(PowerSupply, NothingKnownWithoutABus)
{
    CTestFolder folder;
    const CSystemBusAt bus("unix:path=" + (folder / "no-bus").string());
    EXPECT_FALSE(ReadPowerState().known);
}

TEST(PowerSupply, ABusThatNeverAnswersDelaysItOnlyByTheBound)
{
    const CSilentBus bus;
    ASSERT_TRUE(bus.listening);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadPowerState().known);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call really waited on the silent bus and did not fail at once
    // for another reason; 100 ms allow for timer differences.
    EXPECT_GE(took, CShutdownInhibitor::kTimeout - std::chrono::milliseconds(100));
    EXPECT_LT(took, CShutdownInhibitor::kTimeout + std::chrono::seconds(3));
}

TEST(ShutdownInhibitor, ABusThatNeverAnswersDelaysItOnlyByTheTimeout)
{
    const CSilentBus bus;
    ASSERT_TRUE(bus.listening);
    const auto start = std::chrono::steady_clock::now();
    // The constructor does the waiting, so the measured time covers the whole attempt to take the
    // lock.
    EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
    const auto took = std::chrono::steady_clock::now() - start;
    // sd-bus alone would wait for its own authentication bound, 90 s.
    EXPECT_LT(took, CShutdownInhibitor::kTimeout + std::chrono::seconds(3));
}

} // namespace
