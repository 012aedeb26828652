// CaptureSamples: the three sample files in the documents folder, the stop request, and a clean
// refusal when the files cannot be made.
#include "DeviceCommands.h"
#include "LinkErrors.h"
#include "LinkFakes.h"
#include "USBInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

namespace fs = std::filesystem;
using usbtest::Le32;
using usbtest::Packet;

// Asks to stop once `cycles` cycles have run; 0: asked before the start.
class CStopAfter : public IStopRequest
{
public:
    explicit CStopAfter(int cycles) : m_Left(cycles) {}
    // Counts down before comparing, so the object relies on being asked once per cycle. Starting
    // from 2, the first call leaves 1 and answers no, the second leaves 0 and answers yes.
    // Starting from 0, the first call already answers yes.
    bool StopRequested() override { return --m_Left <= 0; }

private:
    int m_Left;
};

// A file that cannot be opened reads as an empty string, so a missing file fails any comparison
// with real contents.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read right after.
    std::ofstream(path, std::ios::binary) << text;
}

// A documents folder of its own for each test, through XDG_DOCUMENTS_DIR.
class CaptureSamples : public ::testing::Test
{
protected:
    CaptureSamples() : link(enumerator)
    {
        char pattern[] = "/tmp/lumo-capture-XXXXXX";
        documents = mkdtemp(pattern);
        const char* old = std::getenv("XDG_DOCUMENTS_DIR");
        if (old != nullptr)
        {
            // Copied into a string before setenv runs, since the pointer from getenv may not
            // survive a change to the variable.
            savedDocuments = old;
            hadDocuments = true;
        }
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
        enumerator.units.push_back({"fake:0", "first"});
        script = enumerator.units[0].script;
        EXPECT_EQ(link.Open(), 0u);
    }

    ~CaptureSamples() override
    {
        // A variable that was not set before is removed again. Setting it to an empty text would
        // not be the same state.
        if (hadDocuments)
        {
            setenv("XDG_DOCUMENTS_DIR", savedDocuments.c_str(), 1);
        }
        else
        {
            unsetenv("XDG_DOCUMENTS_DIR");
        }
        fs::remove_all(documents);
    }

    fs::path documents;
    std::string savedDocuments;
    bool hadDocuments = false;
    // Must stay declared before link: members are built in this order, so the enumerator exists
    // when link receives it and is destroyed after link.
    usbtest::CFakeEnumerator enumerator;
    std::shared_ptr<usbtest::ChannelScript> script;
    CUSBInterface link;
};

// The old Cam.bin is there to show that a capture starts its files afresh and appends only within
// its own run.
TEST_F(CaptureSamples, AppendsEachChannelsDataToItsFileUntilStopped)
{
    fs::create_directory(documents / "Samples");
    WriteFile(documents / "Samples" / "Cam.bin", "old contents");

    int replies = 0;
    script->respond = [&replies](const std::vector<uint8_t>& request)
    {
        const uint32_t channel = Le32(request, 12);
        // The tag takes the count before the increment and the switch sees it after: the first
        // reply has tag 'a' and case 1. Replies 1 to 6 answer channels 0, 1, 2, 0, 1, 2, so tag
        // 'b' is lost with the wrong reply and channel 1 ends with "1e" alone.
        const char tag = static_cast<char>('a' + replies++);
        switch (replies)
        {
        case 2: // a wrong reply: nothing is written for it
            return Packet(kCmdIdentify, {}, {1, 2, 3});
        case 6: // declares 8 bytes, 3 arrive: only those 3 are written
            return Packet(kCmdSamples, {}, {'x', 'y', 'z'}, 8);
        default:
            return Packet(kCmdSamples, {},
                          {static_cast<uint8_t>('0' + channel), static_cast<uint8_t>(tag)});
        }
    };
    CStopAfter stop(2);
    EXPECT_EQ(link.CaptureSamples(stop), 0);

    // Two cycles of channels 0, 1, 2.
    ASSERT_EQ(script->writes.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(usbtest::Unstamped(script->writes[i]), Packet(kCmdSamples, {{12, i % 3}})) << i;
    }
    const fs::path folder = documents / "Samples";
    EXPECT_EQ(ReadFile(folder / "SamplesChan0.bin"), "0a0d");
    EXPECT_EQ(ReadFile(folder / "SamplesChan1.bin"), "1e");
    EXPECT_EQ(ReadFile(folder / "Cam.bin"), "2cxyz");
}

// The stop is looked at after a cycle, not before it, so each of the three files gets one reply
// even when the stop was already asked for.
TEST_F(CaptureSamples, StopAskedBeforeTheStartStillGivesOneFullCycle)
{
    script->respond = [](const std::vector<uint8_t>& request)
    { return Packet(kCmdSamples, {}, {static_cast<uint8_t>('0' + Le32(request, 12))}); };
    CStopAfter stop(0);
    EXPECT_EQ(link.CaptureSamples(stop), 0);
    ASSERT_EQ(script->writes.size(), 3u);
    const char* names[] = {"SamplesChan0.bin", "SamplesChan1.bin", "Cam.bin"};
    for (uint32_t channel = 0; channel < 3; ++channel)
    {
        EXPECT_EQ(ReadFile(documents / "Samples" / names[channel]), std::string(1, '0' + channel))
            << names[channel];
    }
}

TEST_F(CaptureSamples, FolderThatCannotBeMadeIsAnErrorAndTouchesNothing)
{
    // A plain file with the folder's name makes creating the folder fail.
    WriteFile(documents / "Samples", "a file where the folder should be");
    CStopAfter stop(5);
    EXPECT_EQ(link.CaptureSamples(stop), static_cast<int32_t>(kLinkCannotCreateFile));
    EXPECT_EQ(ReadFile(documents / "Samples"), "a file where the folder should be");
    // No request was sent, so the files have to be ready before the unit is asked for anything.
    EXPECT_TRUE(script->writes.empty());
}

// The third file is the one that fails, after the first two have had their turn. The first must
// still hold its old contents and the second must not be left behind, so nothing may be emptied
// before all three are known to be usable.
TEST_F(CaptureSamples, FileThatCannotBeMadeIsAnErrorAndLeavesTheOthersAlone)
{
    const fs::path folder = documents / "Samples";
    fs::create_directory(folder);
    WriteFile(folder / "SamplesChan0.bin", "keep me");
    fs::create_directory(folder / "Cam.bin"); // in the way of the third file

    CStopAfter stop(5);
    EXPECT_EQ(link.CaptureSamples(stop), static_cast<int32_t>(kLinkCannotCreateFile));
    EXPECT_EQ(ReadFile(folder / "SamplesChan0.bin"), "keep me");
    EXPECT_FALSE(fs::exists(folder / "SamplesChan1.bin"));
    EXPECT_TRUE(script->writes.empty());
}

} // namespace
