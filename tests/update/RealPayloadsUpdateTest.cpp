// A whole update with the payload containers linked into this test as the program links them,
// against an in-process simulated unit: the chunks each payload takes, and what the unit's dump
// shows of them afterwards.
#include "FileIo.h"
#include "MemoryDump.h"
#include "PayloadContainer.h"
#include "PngImage.h"
#include "Rgb565.h"
#include "TestFolder.h"
#include "UpdateFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace updatetest;

// The build passes this folder in; the source pictures are read from it to compare with the dump.
const std::filesystem::path kSources = PAYLOAD_SOURCE_DIR;

// One update of a unit, run once for all the tests here.
class RealPayloadsUpdate : public ::testing::Test
{
protected:
    // Runs the update once and keeps the unit and the recording device for the tests, which only
    // read them. The enumerator, recorder and payloads are needed only during the run and end with
    // this function.
    static void SetUpTestSuite()
    {
        // The device keeps using the unit it is given, so the unit is made first and, in
        // TearDownTestSuite, released last.
        s_unit = std::make_unique<CSimulatedUnit>(SimUnitConfig{});
        s_device = std::make_unique<CRecordingDevice>(*s_unit);
        CInProcessEnumerator units;
        units.Add("unit0", *s_device);
        CRecorder recorder;
        const CLinkedPayloads payloads;
        const UpdateSettings settings{kAcceptedMachineTypes, kRestingText, kTitle};
        const UpdateServices services{recorder, recorder, recorder, recorder, units, payloads};
        s_result = RunUpdateAttempt(settings, services);
    }
    static void TearDownTestSuite()
    {
        s_device.reset();
        s_unit.reset();
    }

    static std::unique_ptr<CSimulatedUnit> s_unit;
    static std::unique_ptr<CRecordingDevice> s_device;
    static int32_t s_result;
};

std::unique_ptr<CSimulatedUnit> RealPayloadsUpdate::s_unit;
std::unique_ptr<CRecordingDevice> RealPayloadsUpdate::s_device;
// Starts as a failure, so the tests' check for 0 cannot pass unless an update really finished.
int32_t RealPayloadsUpdate::s_result = -1;

// Expands a linked container directly, apart from the update, to get the bytes the unit's memory
// should hold. A missing container marks the test as failed and gives an empty vector instead of
// stopping it.
std::vector<uint8_t> ExpandedLinked(uint16_t id)
{
    const auto container = CLinkedPayloads().Find(id);
    EXPECT_TRUE(container.has_value()) << id;
    auto codec = std::make_unique<CArithmeticCompression>();
    std::vector<uint8_t> out;
    if (container)
    {
        EXPECT_EQ(payload::Unpack(*codec, *container, out), payload::Status::Ok) << id;
    }
    return out;
}

// A file that cannot be read or decoded fails the test with its message, but the caller still gets
// a picture to compare.
payloadformat::RgbPicture DecodeFile(const std::filesystem::path& path)
{
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(fileio::ReadWholeFile(path, png, error)) << error;
    payloadformat::RgbPicture picture;
    EXPECT_TRUE(pngimage::DecodePng(png, picture, error)) << path << ": " << error;
    return picture;
}

TEST_F(RealPayloadsUpdate, EachPayloadTakesItsChunksAfterTheSplashPreWrite)
{
    ASSERT_EQ(s_result, 0);
    // Rows stand in the order the payloads are sent. The chunk count includes the last, shorter
    // one: payload 146 has 774 * 992 + 448 = 768256 bytes.
    const struct
    {
        uint16_t id;
        uint32_t address;
        uint32_t chunks;
        uint32_t lastChunk;
    } plan[] = {{146, 0x80000000, 775, 448}, {195, 0x80100000, 313, 512},
                {196, 0x80200000, 171, 320}, {197, 0x80300000, 775, 192},
                {198, 0x80400000, 775, 192}, {199, 0x80500000, 775, 192},
                {144, 0x00008000, 384, 736}};
    const std::vector<TakenWrite>& writes = s_device->writes;
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].address, 0xFFFFFFFFU) << "the pre-write comes first";
    EXPECT_EQ(writes[0].length, 8U);
    EXPECT_EQ(writes[0].mode, 2U);

    // Index 0 was the pre-write. From here next runs once through all the writes, so a payload
    // sent out of turn leaves its row with a wrong count.
    std::size_t next = 1;
    for (const auto& step : plan)
    {
        uint32_t chunks = 0;
        uint32_t last = 0;
        // A write belongs to a payload when it falls in the 0x100000 bytes from its base. The
        // bases from 0x80000000 up are that far apart, and the largest payload, under 775 * 992 =
        // 768800 bytes, fits within it.
        while (next < writes.size() && writes[next].address >= step.address &&
               writes[next].address < step.address + 0x100000)
        {
            // Holds because the unit has no faults here: each chunk is confirmed whole, so
            // addresses advance by exactly 992.
            EXPECT_EQ(writes[next].address, step.address + 992 * chunks) << step.id;
            last = writes[next].length;
            ++chunks;
            ++next;
        }
        EXPECT_EQ(chunks, step.chunks) << "payload " << step.id;
        EXPECT_EQ(last, step.lastChunk) << "payload " << step.id;
        const auto& regions = s_unit->Memory().Regions();
        // ASSERT, since the lookup with at() on the next line would throw for an absent region.
        ASSERT_EQ(regions.count(step.address), 1U) << step.id;
        EXPECT_TRUE(regions.at(step.address) == ExpandedLinked(step.id)) << "payload " << step.id;
    }
    EXPECT_EQ(next, writes.size()) << "no write outside the plan";
    // One pre-write and 3968 chunks, 3969 writes in all.
    EXPECT_EQ(writes.size(), 1U + 775 + 313 + 171 + 3 * 775 + 384);
}

TEST_F(RealPayloadsUpdate, TheDumpShowsTheSourcePicturesAndACheckingSoftwareCrc)
{
    ASSERT_EQ(s_result, 0);
    CTestFolder folder;
    std::vector<std::string> verdicts;
    std::string error;
    ASSERT_TRUE(WriteMemoryDump(*s_unit, folder.Path(), verdicts, error)) << error;

    const char* const pictures[] = {"splash.png", "screen-orvo-200.png", "screen-orvo-400.png",
                                    "screen-orvo-600.png"};
    for (const char* name : pictures)
    {
        const payloadformat::RgbPicture shown = DecodeFile(folder / name);
        // The unit holds 16-bit colours, so the source goes through the same reduction first.
        // Compared directly, it would differ in the low bits that RGB565 drops.
        const payloadformat::RgbPicture source =
            payloadformat::ThroughRgb565(DecodeFile(kSources / name));
        EXPECT_EQ(shown.width, 800U) << name;
        EXPECT_EQ(shown.height, 480U) << name;
        EXPECT_TRUE(shown == source) << name << " differs from its source";
    }
    // One verdict for each of the seven payloads. The software comes last, as it does in the plan,
    // although its address is the lowest.
    ASSERT_EQ(verdicts.size(), 7U);
    // rfind with position 0 matches only at the start of the text, so this checks the prefix and
    // leaves the rest of the line open.
    EXPECT_EQ(verdicts.back().rfind("software at 0x00008000: version 7.11 (0x07001100), ", 0), 0U)
        << verdicts.back();
    EXPECT_NE(verdicts.back().find(" checks"), std::string::npos) << verdicts.back();
    for (const std::string& verdict : verdicts)
    {
        EXPECT_EQ(verdict.find("DAMAGED"), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find("NOT A PICTURE"), std::string::npos) << verdict;
        // Looks for the verdict as a whole line end, with its mark in front, so a verdict cut
        // short in the index would not match.
        EXPECT_NE(ReadFileText(folder / "index.txt").find("# " + verdict + "\n"), std::string::npos)
            << verdict;
    }
}

} // namespace
