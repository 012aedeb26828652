// Containers made by the packer at build time and linked into this test: found by id, in
// place, with exactly the bytes of the files.
#include "Resources.h"
#include "ArithmeticCompression.h"
#include "FileIo.h"
#include "PayloadContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace
{

// Reports a failure with EXPECT, since ASSERT cannot be used in a function that returns a value.
// The caller then goes on with whatever was read, and its own comparison fails too.
std::vector<std::uint8_t> ReadFile(const char* path)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fileio::ReadWholeFile(path, bytes, error)) << error;
    return bytes;
}

TEST(Resources, FindsEachContainerByItsIdWithItsBytesInPlace)
{
    struct Case
    {
        std::uint16_t id;
        const char* container;
        const char* source;
    };
    // 65535 is the largest id that 16 bits can hold.
    const Case cases[] = {
        {146, FIRST_CONTAINER, FIRST_SOURCE},
        {65535, SECOND_CONTAINER, SECOND_SOURCE},
    };
    auto codec = std::make_unique<CArithmeticCompression>();
    for (const Case& c : cases)
    {
        const ResourceHandle resource = FindResource(c.id);
        ASSERT_NE(resource, nullptr) << c.id;
        const std::vector<std::uint8_t> file = ReadFile(c.container);
        // Has to be asserted first: the std::equal below is given only the start of the file's
        // bytes and would run past their end if the resource were longer.
        ASSERT_EQ(SizeofResource(resource), file.size()) << c.id;
        const std::uint8_t* bytes = LoadResource(resource);
        ASSERT_NE(bytes, nullptr);
        const std::span<const std::uint8_t> linked(bytes, SizeofResource(resource));
        EXPECT_TRUE(std::equal(linked.begin(), linked.end(), file.begin())) << c.id;

        // In place: the same bytes at the same address every time.
        EXPECT_EQ(LoadResource(FindResource(c.id)), bytes);

        std::vector<std::uint8_t> expanded;
        // Unpacks straight from the linked bytes, which shows that the resource is a complete
        // container and leads back to its source file.
        ASSERT_EQ(payload::Unpack(*codec, linked, expanded), payload::Status::Ok) << c.id;
        EXPECT_EQ(expanded, ReadFile(c.source)) << c.id;
    }
    EXPECT_NE(LoadResource(FindResource(146)), LoadResource(FindResource(65535)));
}

TEST(Resources, MissingIdsGiveNullAndNullIsSafe)
{
    // Both ends of the low range and the direct neighbours of 146 and 65535, where a search that
    // is off by one or takes the nearest id would go wrong.
    for (const std::uint16_t id : {0, 1, 145, 147, 65534})
    {
        EXPECT_EQ(FindResource(id), nullptr) << id;
    }
    // A null handle gives size 0 and no bytes, so the result for a missing id can be passed on
    // unchecked.
    EXPECT_EQ(SizeofResource(nullptr), 0U);
    EXPECT_EQ(LoadResource(nullptr), nullptr);
}

} // namespace
