// The software image: its header, the CRC-32 over the body, the zero padding, and what the check
// says about images that were damaged on the way.
#include "SoftwareImage.h"
#include "ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using namespace payloadformat;

// Takes the characters without a terminating zero, so "123456789" gives a body of 9 bytes.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return LoadLe32(b.data() + at);
}

TEST(SoftwareImage, HeaderBodyAndZerosUpToTheLength)
{
    // These nine digits are the customary check input for CRC-32, whose known result is
    // 0xCBF43926. The expected value is thus independent of the code under test.
    const std::vector<std::uint8_t> body = Bytes("123456789");
    std::vector<std::uint8_t> image;
    std::string problem;
    ASSERT_TRUE(MakeSoftwareImage(0x07001100, body, 256, image, problem)) << problem;
    ASSERT_EQ(image.size(), 256U);
    EXPECT_EQ(std::memcmp(image.data(), "LAPP", 4), 0);
    // The fields are little-endian: header size at 4, version at 8, body length at 12 and CRC at
    // 16. The rest of the 64 bytes must be zero.
    EXPECT_EQ(Le32(image, 4), 64U);
    EXPECT_EQ(Le32(image, 8), 0x07001100U);
    EXPECT_EQ(Le32(image, 12), 9U);
    EXPECT_EQ(Le32(image, 16), 0xCBF43926U);
    EXPECT_EQ(std::memcmp(image.data() + 64, "123456789", 9), 0);
    for (std::size_t i = 20; i < 64; ++i)
    {
        ASSERT_EQ(image[i], 0) << i;
    }
    // The body ends at 73; from there to 256 there is padding.
    for (std::size_t i = 64 + 9; i < image.size(); ++i)
    {
        ASSERT_EQ(image[i], 0) << i;
    }

    const SoftwareImageCheck check = CheckSoftwareImage(image);
    EXPECT_EQ(check.status, SoftwareImageStatus::Ok);
    EXPECT_EQ(check.version, 0x07001100U);
    EXPECT_EQ(check.bodyLength, 9U);
    EXPECT_EQ(DescribeSoftwareCheck(check),
              "version 7.11 (0x07001100), 9-byte body, CRC-32 0xcbf43926 checks");

    // 73 bytes hold the header and body with no padding at all, and the check must accept that
    // too.
    EXPECT_TRUE(MakeSoftwareImage(1, body, 64 + 9, image, problem)) << "exactly fits";
    EXPECT_EQ(CheckSoftwareImage(image).status, SoftwareImageStatus::Ok);
}

TEST(SoftwareImage, RefusesNoVersionAndABodyThatDoesNotFit)
{
    const std::vector<std::uint8_t> body(100, 7);
    // Filled beforehand, so that finding it empty shows that the refusal cleared it.
    std::vector<std::uint8_t> image(5, 5);
    std::string problem;
    // There is ample room in 4096 bytes, which leaves the version 0 as the reason for the refusal.
    EXPECT_FALSE(MakeSoftwareImage(0, body, 4096, image, problem));
    EXPECT_NE(problem.find("version"), std::string::npos) << problem;
    EXPECT_TRUE(image.empty());
    // 64 + 100 = 164, one byte more than allowed.
    EXPECT_FALSE(MakeSoftwareImage(0x07001100, body, 163, image, problem));
    EXPECT_EQ(problem, "the software takes 164 bytes, more than the 163 of its payload");
    // Even an empty body needs the 64-byte header.
    EXPECT_FALSE(MakeSoftwareImage(0x07001100, {}, 63, image, problem));
    EXPECT_TRUE(image.empty());
}

TEST(SoftwareImage, DamageAnywhereIsReportedNotTrusted)
{
    std::vector<std::uint8_t> good;
    std::string problem;
    // The body has 20 bytes, so it fills 64 to 83 and the padding runs from 84 to 199.
    ASSERT_TRUE(MakeSoftwareImage(0x07001100, Bytes("routines and strings"), 200, good, problem));
    struct Case
    {
        const char* name;
        std::size_t offset; // SIZE_MAX: cut the image to 10 bytes
        std::uint8_t value;
        SoftwareImageStatus status;
        const char* says;
    };
    // Byte 14 is the third byte of the body length: a 1 there turns 20 into 65556. That has to be
    // found before the CRC is taken, which would otherwise run past the image. Byte 40 lies in the
    // zero part of the header, from 20 to 63.
    const Case cases[] = {
        {"body byte", 70, 'X', SoftwareImageStatus::CrcMismatch, "DAMAGED: CRC-32 of the body"},
        {"stored CRC", 16, 0, SoftwareImageStatus::CrcMismatch, "the header says"},
        {"padding", 150, 1, SoftwareImageStatus::PaddingNotZero, "DAMAGED: bytes after"},
        {"magic", 0, 'l', SoftwareImageStatus::BadMagic, "DAMAGED: the header does not"},
        {"header size", 4, 32, SoftwareImageStatus::BadHeader, "DAMAGED: the header's"},
        {"zero part", 40, 1, SoftwareImageStatus::BadHeader, "DAMAGED: the header's"},
        {"body length", 14, 1, SoftwareImageStatus::BodyTooLong, "passes the end"},
        {"short", SIZE_MAX, 0, SoftwareImageStatus::TooShort, "DAMAGED: shorter"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> image = good;
        // SIZE_MAX is a marker and no index, so it must be sorted out before the write below.
        if (c.offset == SIZE_MAX)
        {
            image.resize(10);
        }
        else
        {
            image[c.offset] = c.value;
        }
        const SoftwareImageCheck check = CheckSoftwareImage(image);
        EXPECT_EQ(check.status, c.status) << c.name;
        const std::string text = DescribeSoftwareCheck(check);
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        // The description of a good image ends in "checks"; a damaged one must not contain the
        // word, or a script searching for it would take the image for good.
        EXPECT_EQ(text.find("checks"), std::string::npos) << c.name << ": " << text;
    }

    // The CRC covers the body, so it still matches here. A version of 0 has to be refused by the
    // header check, in line with MakeSoftwareImage, which does not write one.
    std::vector<std::uint8_t> noVersion = good;
    std::memset(&noVersion[8], 0, 4);
    EXPECT_EQ(CheckSoftwareImage(noVersion).status, SoftwareImageStatus::BadHeader);
}

} // namespace
