// The simulator's socket folder: where it is, and that only a private folder of this user is
// ever used.
#include "SimFolder.h"
#include "LinkErrors.h"
#include "SimTransport.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace
{

// The rule itself is checked with plain arguments and a fixed uid of 1000, so the expected /tmp
// name is the same whoever runs the test. Just the last part goes through the real environment.
TEST(SimFolder, ComesFromTheOverrideTheRuntimeFolderOrTmp)
{
    struct Case
    {
        const char* overrideFolder;
        const char* runtimeFolder;
        const char* expected;
    };
    // The rows run in order of precedence. An override wins even with a runtime folder set, and an
    // empty string counts as unset. A runtime folder that is not absolute is passed over:
    // "relative/run" ends at /tmp/lumo-display-units-1000.
    const Case cases[] = {
        {"/srv/units", "/run/user/1000", "/srv/units"},
        {nullptr, "/run/user/1000", "/run/user/1000/lumo-display-units"},
        {"", "/run/user/1000", "/run/user/1000/lumo-display-units"},
        {nullptr, nullptr, "/tmp/lumo-display-units-1000"},
        {nullptr, "", "/tmp/lumo-display-units-1000"},
        {nullptr, "relative/run", "/tmp/lumo-display-units-1000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SimFolderFrom(c.overrideFolder, c.runtimeFolder, 1000), c.expected);
    }

    CTestFolder folder;
    // The last argument replaces a value already in the environment, so the outcome does not
    // depend on the shell that started the test.
    ASSERT_EQ(::setenv(kSimFolderVariable, folder.Path().c_str(), 1), 0);
    EXPECT_EQ(DefaultSimFolder(), folder.Path());
    ::unsetenv(kSimFolderVariable);
}

TEST(SimFolder, IsCreatedPrivate)
{
    CTestFolder folder;
    const auto units = folder / "units";
    // With no umask, the mode found below is the one EnsurePrivateFolder sets by itself. Under a
    // umask of 077 even a request for 0777 would come out as 0700 and hide a mistake.
    const mode_t previous = ::umask(0);
    std::string reason;
    // The result is kept and asserted after the umask is restored, because a failing ASSERT
    // returns at once and would leave the whole process with umask 0.
    const bool made = EnsurePrivateFolder(units, ::getuid(), reason);
    ::umask(previous);
    ASSERT_TRUE(made) << reason;
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(units.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(EnsurePrivateFolder(units, ::getuid(), reason)) << reason; // exists: fine
}

TEST(SimFolder, RefusesFoldersThatAreNotPrivateToTheUser)
{
    CTestFolder folder;
    const auto open = folder / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    // chmod sets the exact mode, whatever the umask is.
    ASSERT_EQ(::chmod(open.c_str(), 0750), 0);
    const auto link = folder / "link";
    const auto mine = folder / "mine";
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    const auto file = folder / "file";
    std::ofstream(file) << "x";

    struct Case
    {
        std::filesystem::path path;
        uid_t uid;
        const char* because;
    };
    // The slash variants matter because the system follows a link whose path ends in "/" or "/.".
    // It would then report the folder "mine", which is private, and the link would slip through.
    // Asking for getuid() + 1 stands in for a folder of another user without needing root.
    const Case cases[] = {
        {open, ::getuid(), "open to other users (mode 0750); run 'chmod 700"},
        {mine, ::getuid() + 1, "belongs to user"},
        {link, ::getuid(), "not a directory"},
        {link.string() + "/", ::getuid(), "not a directory"},
        {link.string() + "/.", ::getuid(), "not a directory"},
        {link.string() + "//./", ::getuid(), "not a directory"},
        {file, ::getuid(), "not a directory"},
    };
    for (const Case& c : cases)
    {
        std::string reason;
        EXPECT_FALSE(CheckPrivateFolder(c.path, c.uid, reason)) << c.path;
        EXPECT_NE(reason.find(c.because), std::string::npos) << reason;
        // The reason must name the path just as the caller gave it, trailing slashes included.
        EXPECT_NE(reason.find(c.path.string()), std::string::npos) << reason;
        EXPECT_FALSE(EnsurePrivateFolder(c.path, c.uid, reason)) << c.path;
    }
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(open.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u); // refused, never repaired

    // Discovery refuses it too, and says why.
    SimTransportOptions options;
    options.folder = open;
    std::vector<PresentDevice> devices;
    std::string reason;
    InterfaceGuid guid{};
    EXPECT_EQ(CreateSimTransportEnumerator(options)->List(guid, devices, reason),
              kLinkAccessDenied);
    EXPECT_NE(reason.find("chmod 700"), std::string::npos) << reason;
}

} // namespace
