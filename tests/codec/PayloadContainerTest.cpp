// The payload container: header, length bound, and packing and unpacking.
#include "PayloadContainer.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(PayloadContainer, PacksLengthLittleEndianThenTheStream)
{
    CArithmeticCompression codec;
    // The whole container is compared: the length 3 with its low byte first, then the four coded
    // bytes.
    const auto container = payload::Pack(codec, sampledata::Bytes("abc"));
    EXPECT_EQ(container, (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x00, 0xB0, 0xA8, 0xC2, 0x00}));

    // Empty input gives the header alone: length 0 and no coded byte after it.
    const auto empty = payload::Pack(codec, {});
    EXPECT_EQ(empty, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(PayloadContainer, UnpacksTheWorkedExamples)
{
    struct Case
    {
        std::vector<uint8_t> container;
        std::string plain;
    };
    const Case cases[] = {
        {{0x03, 0x00, 0x00, 0x00, 0xB0, 0xA8, 0xC2, 0x00}, "abc"},
        {{0x0A, 0x00, 0x00, 0x00, 0xB0, 0x3C, 0x6A, 0xC0}, "aaaaaaaaaa"},
        {{0x0C, 0x00, 0x00, 0x00, 0xB0, 0xA8, 0xC1, 0xE0, 0x0D, 0x70}, "abcabcabcabc"},
        {{0x05, 0x00, 0x00, 0x00, 0x2D, 0xA7, 0x40}, "     "},
        {{0x01, 0x00, 0x00, 0x00, 0xCA, 0x80}, "A"},
        {{0x00, 0x00, 0x00, 0x00}, ""},
    };
    // One codec serves all the cases, so anything a stream left behind in it would spoil the next
    // result.
    CArithmeticCompression codec;
    for (const Case& c : cases)
    {
        // The old content shows that Unpack replaces what out holds instead of appending; the
        // length-0 case must end with it empty.
        std::vector<uint8_t> out{1, 2, 3};
        ASSERT_EQ(payload::Unpack(codec, c.container, out), payload::Status::Ok) << c.plain;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.plain);
    }
}

TEST(PayloadContainer, RefusesBadContainersAndLeavesNoOutput)
{
    struct Case
    {
        const char* why;
        std::vector<uint8_t> container;
        payload::Status status;
    };
    // The bound depends on the coded bytes after the header: none cannot justify a length of 1,
    // and two allow at most 192. The cut stream claims 12 bytes from two, which is within the
    // bound, so its damage has to be found after that check.
    const Case cases[] = {
        {"empty", {}, payload::Status::TooShort},
        {"three bytes", {1, 0, 0}, payload::Status::TooShort},
        {"length without stream", {1, 0, 0, 0}, payload::Status::ImplausibleLength},
        {"4 GiB from two coded bytes",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xCA, 0x80},
         payload::Status::ImplausibleLength},
        {"just above the bound", {193, 0, 0, 0, 0xB0, 0x3C}, payload::Status::ImplausibleLength},
        {"stream cut short", {0x0C, 0, 0, 0, 0xB0, 0xA8}, payload::Status::Damaged},
    };
    CArithmeticCompression codec;
    for (const Case& c : cases)
    {
        // Filled beforehand so that a refusal has to clear it, even one for a container too short
        // to hold a length.
        std::vector<uint8_t> out{9, 9};
        EXPECT_EQ(payload::Unpack(codec, c.container, out), c.status) << c.why;
        EXPECT_TRUE(out.empty()) << c.why;
    }
    EXPECT_TRUE(payload::IsPlausibleLength(192, 2));
    EXPECT_FALSE(payload::IsPlausibleLength(193, 2));
}

TEST(PayloadContainer, HonestStreamsStayWellInsideTheLengthBound)
{
    // The most compressible input there is: a long run. Its ratio must stay below the bound
    // that Parse enforces, or real containers would be refused.
    const std::vector<uint8_t> run(4'000'000, 0);
    CArithmeticCompression codec;
    const auto container = payload::Pack(codec, run);
    const auto coded = container.size() - payload::kHeaderSize;
    // Holds from 71,429 coded bytes up, as 71,428 * 56 is 3,999,968. The limit of 192 for two
    // coded bytes is 96 per byte, well above 56.
    EXPECT_LT(run.size(), coded * 56) << "expansion per coded byte";
    std::vector<uint8_t> out;
    EXPECT_EQ(payload::Unpack(codec, container, out), payload::Status::Ok);
    EXPECT_EQ(out, run);
}

} // namespace
