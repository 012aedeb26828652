// The program version: its text, its block, and reading it back from executables good and bad.
#include "AppVersion.h"
#include "ElfImage.h"
#include "ElfSection.h"
#include "FileIo.h"
#include "TempFolder.h"
#include "VersionNumbers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// A marker put into destinations beforehand, to tell a value left alone from one that was stored.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

std::vector<std::uint8_t> OwnFile()
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!fileio::ReadWholeFile("/proc/self/exe", bytes, error))
    {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and the caller has to check for an empty result.
        ADD_FAILURE() << error;
    }
    return bytes;
}

TEST(AppVersion, TextIsFirstNumberPointThirdWithTwoDigitsAtLeast)
{
    struct Case
    {
        std::uint16_t numbers[4];
        const char* text;
    };
    // The second and fourth numbers vary without effect on the text. The third is padded to two
    // digits but not cut: 5 gives "05", 100 stays "100".
    const Case cases[] = {
        {{7, 0, 11, 0}, "7.11"},        {{7, 2, 5, 9}, "7.05"},
        {{12, 0, 100, 0}, "12.100"},    {{7, 9, 11, 9}, "7.11"},
        {{0, 0, 0, 0}, "0.00"},         {{65535, 65535, 65535, 65535}, "65535.65535"},
        {{1, 65535, 0, 65535}, "1.00"},
    };
    for (const Case& c : cases)
    {
        // Two 16-bit numbers share each word, the earlier one in the upper half: {12, 0, 100, 0}
        // becomes 0x000C0000 and 0x00640000.
        const auto high = static_cast<std::uint32_t>(c.numbers[0] << 16 | c.numbers[1]);
        const auto low = static_cast<std::uint32_t>(c.numbers[2] << 16 | c.numbers[3]);
        EXPECT_EQ(FormatVersionText(high, low), c.text);
    }
}

TEST(AppVersion, ReadsTheRunningProgramsOwnBlock)
{
    const auto expectedHigh =
        static_cast<std::uint32_t>(kProductVersionFirst << 16 | kProductVersionSecond);
    const auto expectedLow =
        static_cast<std::uint32_t>(kProductVersionThird << 16 | kProductVersionFourth);

    std::uint32_t high = kUntouched;
    std::uint32_t low = kUntouched;
    ASSERT_TRUE(GetAppVersionInfo(&high, &low));
    EXPECT_EQ(high, expectedHigh);
    EXPECT_EQ(low, expectedLow);

    // Either destination may be left out.
    low = kUntouched;
    EXPECT_TRUE(GetAppVersionInfo(nullptr, &low));
    EXPECT_EQ(low, expectedLow);
    EXPECT_TRUE(GetAppVersionInfo(nullptr, nullptr));

    // The old text must be replaced, not extended.
    std::string text = "old";
    GetAppVersionString(text);
    EXPECT_EQ(text, FormatVersionText(expectedHigh, expectedLow));
    // "0.00" is also the text given when no block can be read, so this rules out a pass on that
    // fallback.
    EXPECT_NE(text, "0.00");
}

TEST(AppVersion, DecodesTheBlockLittleEndianAndChecksItsSizeAndSignature)
{
    auto block = MakeVersionBlock(0x1234, 0x0002, 0xABCD, 0x0004);
    auto badSignature = block;
    badSignature[7] = '2';
    // The section plans take vectors, so the block is copied; the cases below vary this copy by
    // one byte at either end.
    const std::vector<std::uint8_t> good(block.begin(), block.end());

    struct Case
    {
        const char* why;
        std::vector<elftest::SectionPlan> sections;
        VersionStatus status;
    };
    // The size must match exactly, so one byte more is refused just like one byte less. The last
    // case holds a good block under another section name: the block is found by its section, not
    // by its content.
    const Case cases[] = {
        {"good", {{kVersionSectionName, good}}, VersionStatus::Ok},
        {"one byte short",
         {{kVersionSectionName, {good.begin(), good.end() - 1}}},
         VersionStatus::BadBlock},
        {"one byte more",
         {{kVersionSectionName,
           [&]
           {
               auto b = good;
               b.push_back(0);
               return b;
           }()}},
         VersionStatus::BadBlock},
        {"bad signature",
         {{kVersionSectionName, {badSignature.begin(), badSignature.end()}}},
         VersionStatus::BadBlock},
        {"no version section", {{".rodata", good}}, VersionStatus::NoBlock},
    };
    for (const Case& c : cases)
    {
        elftest::ImagePlan plan;
        plan.sections = c.sections;
        const elftest::CElfImage image(plan);
        CMemoryByteSource source(image.bytes);
        ProductVersion version{kUntouched, kUntouched};
        EXPECT_EQ(ReadVersionBlock(source, version), c.status) << c.why;
        if (c.status == VersionStatus::Ok)
        {
            EXPECT_EQ(version.high, 0x12340002U);
            EXPECT_EQ(version.low, 0xABCD0004U);
        }
        else
        {
            // A failed read must leave the caller's version as it was, not half filled.
            EXPECT_EQ(version.high, kUntouched) << c.why;
            EXPECT_EQ(version.low, kUntouched) << c.why;
        }
    }
}

TEST(AppVersion, FilesWithoutAReadableBlockGiveFalseAndZeroPointZeroZero)
{
    const CTempFolder folder;
    const std::vector<std::uint8_t> own = OwnFile();
    ASSERT_FALSE(own.empty());

    // The own program with one byte of its block's signature changed.
    std::vector<std::uint8_t> badSignature = own;
    {
        CMemoryByteSource source(own);
        ElfSectionPlace place;
        ASSERT_EQ(FindElfSection(source, kVersionSectionName, place), ElfStatus::Found);
        // The section starts with the block, so its first byte belongs to the signature. Flipping
        // one bit always changes it, while the ELF structure around it stays intact.
        badSignature[place.offset] ^= 0x20;
    }
    // Linkers usually put the section header table at the end of the file, so the half keeps a
    // valid file header that points past its own end.
    const std::vector<std::uint8_t> half(own.begin(),
                                         own.begin() + static_cast<long>(own.size() / 2));
    const std::filesystem::path pipe = folder.Path() / "pipe";
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that does not
    // guard against this would hang the test here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    struct Case
    {
        const char* why;
        std::filesystem::path file;
        VersionStatus status;
    };
    // Files that can be read but do not start as ELF give NotElf, the empty one included; a path
    // that yields no regular file to read gives Unreadable.
    const Case cases[] = {
        {"another program", "/bin/true", VersionStatus::NoBlock},
        {"a bad signature", folder.Write("bad-signature", badSignature), VersionStatus::BadBlock},
        {"cut in half", folder.Write("half", half), VersionStatus::Damaged},
        {"a text", folder.Write("text", "not a program\n"), VersionStatus::NotElf},
        {"an empty file", folder.Write("empty", ""), VersionStatus::NotElf},
        {"no such file", folder.Path() / "missing", VersionStatus::Unreadable},
        {"a folder", folder.Path(), VersionStatus::Unreadable},
        {"a pipe without a writer", pipe, VersionStatus::Unreadable},
    };
    for (const Case& c : cases)
    {
        ProductVersion version;
        EXPECT_EQ(ReadVersionFile(c.file, version), c.status) << c.why;

        std::uint32_t high = kUntouched;
        std::uint32_t low = kUntouched;
        // The two forms fail differently: the numbers stay untouched and the result is false,
        // while the text form has no result to test and overwrites its string with "0.00".
        EXPECT_FALSE(GetAppVersionInfoFrom(c.file, &high, &low)) << c.why;
        EXPECT_EQ(high, kUntouched) << c.why;
        EXPECT_EQ(low, kUntouched) << c.why;

        std::string text = "old";
        GetAppVersionStringFrom(c.file, text);
        EXPECT_EQ(text, "0.00") << c.why;
    }

    // The unchanged copy still reads, so the cases above failed for their own reason.
    std::uint32_t high = 0;
    EXPECT_TRUE(GetAppVersionInfoFrom(folder.Write("copy", own), &high, nullptr));
    EXPECT_EQ(high >> 16, kProductVersionFirst);
}

} // namespace
