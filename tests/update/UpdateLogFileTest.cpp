// Two attempts written into the real log file with a fixed clock: what a service person reads
// afterwards, byte for byte.
#include "LogTestTime.h"
#include "UpdateFixture.h"
#include "UpdateLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

using namespace updatetest;

// Runs two attempts through one CUpdateLog and one recorder, so the second attempt's lines land
// behind the first's in the same file. Only the log is the real class here. The recorder stands
// behind the view, the boxes and the pauses.
TEST(UpdateLogFile, AFailedThenASuccessfulAttemptReadAsWritten)
{
    // mkdtemp overwrites the X's in place, so the buffer must be writable, and folder is copied
    // from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;

    CTestPayloads payloads;
    for (const auto& [id, bytes] : StandInPayloads())
    {
        payloads.Add(id, bytes);
    }
    CUpdateLog log(
        kTitle, [] { return LogTestTime(); }, [&folder] { return folder; });
    CRecorder person;
    const UpdateSettings settings{kAcceptedMachineTypes, kRestingText, kTitle};

    CInProcessEnumerator none;
    EXPECT_EQ(RunUpdateAttempt(settings, {person, person, log, person, none, payloads}), 1);

    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessEnumerator one;
    one.Add("unit0", unit);
    EXPECT_EQ(RunUpdateAttempt(settings, {person, person, log, person, one, payloads}), 0);

    std::ifstream in(folder / "TQUpdate.log", std::ios::binary);
    // The whole file is held in memory before the folder goes, so the checks below no longer need
    // the disk.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);

    const std::string t = "December 04, 2023  09:05:02 - ";
    const std::string header = t + "Vantor Plus Display Update: Version: 7.11\n";
    const std::string noConnection =
        t + "Unable to open a connection with your machine.\nPlease make sure the machine is "
            "turned On and the USB cable is firmly connected\n";
    // The first attempt: header, the fixed text, the link's reason, the end line.
    ASSERT_EQ(text.rfind(header + noConnection + t, 0), 0U) << text;
    // The reason's wording is not pinned down. The search starts at the first character of that
    // line and takes whatever stands before its newline.
    const std::size_t reasonEnd = text.find('\n', header.size() + noConnection.size());
    const std::string second = text.substr(reasonEnd + 1);
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    ASSERT_EQ(second.rfind(t + "Exiting\n", 0), 0U) << text;

    // The second attempt, appended after it; a success writes no end line.
    std::string expected = header + t + "USB found Vantor Plus Display(2), App. Ver. 7.11 \n";
    for (const char* step : {"Splash Screen Bitmap", "System Font", "Classic Orvo Font",
                             "Orvo 200 Screen", "Orvo 400 Screen", "Orvo 600 Screen"})
    {
        expected += t + "Sending " + step + " to Vantor Plus Display...\n";
    }
    expected += t + "Sending software version 7.11 to Vantor Plus Display...\n";
    expected += t + "Successfully updated the Vantor Plus Display.\n";
    // The 8 is the length of "Exiting\n". What remains must begin with a fresh header, because
    // each attempt writes its own.
    EXPECT_EQ(second.substr(t.size() + 8), expected);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

} // namespace
