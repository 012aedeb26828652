// The shutdown lock against a logind of the test's own (a mock on a private bus), and against
// the cases where there is none: no bus, a bus without logind, a bus that never answers.
#include "ShutdownInhibitor.h"
#include "MockLogind.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{

const char kWho[] = "Vantor Plus Display Update";
const char kWhy[] = "The display unit is being updated.";

// Points the system bus at address for the life of the object.
class CSystemBusAt
{
public:
    explicit CSystemBusAt(const std::string& address)
    {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~CSystemBusAt() { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
    CSystemBusAt(const CSystemBusAt&) = delete;
    CSystemBusAt& operator=(const CSystemBusAt&) = delete;
};

TEST(ShutdownInhibitor, HoldsLogindsBlockLockUntilReleased)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    const CSystemBusAt bus(logind.Address());

    CShutdownInhibitor lock(kWho, kWhy);
    EXPECT_TRUE(lock.IsHeld());
    const std::string held = logind.Inhibitors();
    EXPECT_EQ(LockCount(held), 1) << held;
    for (const std::string& field :
         {std::string("\"shutdown:sleep\""), "\"" + std::string(kWho) + "\"",
          "\"" + std::string(kWhy) + "\"", std::string("\"block\"")})
    {
        EXPECT_NE(held.find(field), std::string::npos) << field << " in " << held;
    }

    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

TEST(ShutdownInhibitor, ReleasedWhenItGoes)
{
    CMockLogind logind;
    ASSERT_TRUE(logind.Ready()) << logind.Problem();
    const CSystemBusAt bus(logind.Address());
    {
        const CShutdownInhibitor lock(kWho, kWhy);
        ASSERT_EQ(LockCount(logind.Inhibitors()), 1);
    }
    EXPECT_EQ(logind.WaitForLockCount(0), 0) << logind.Inhibitors();
}

TEST(ShutdownInhibitor, NoneWithoutABusOrLogind)
{
    CTestFolder folder;
    {
        const CSystemBusAt bus("unix:path=" + (folder / "no-bus").string());
        EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
    }
    CMockLogind busAlone(false);
    ASSERT_TRUE(busAlone.Ready()) << busAlone.Problem();
    const CSystemBusAt bus(busAlone.Address());
    EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
}

TEST(ShutdownInhibitor, ABusThatNeverAnswersDelaysItOnlyByTheTimeout)
{
    // A socket that takes connections into its backlog and never says a word.
    CTestFolder folder;
    const std::string path = (folder / "silent").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const CSystemBusAt bus("unix:path=" + path);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CShutdownInhibitor(kWho, kWhy).IsHeld());
    const auto took = std::chrono::steady_clock::now() - start;
    // sd-bus alone would wait for its own authentication bound, 90 s.
    EXPECT_LT(took, CShutdownInhibitor::kTimeout + std::chrono::seconds(3));
    ::close(listener);
}

} // namespace
