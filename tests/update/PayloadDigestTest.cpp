#include "PayloadDigest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace
{

std::span<const uint8_t> BytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(PayloadDigest, KnownDigestAndItsText)
{
    const auto digest = Sha256Of(BytesOf("abc"));
    ASSERT_TRUE(digest);
    EXPECT_EQ(Sha256Text(*digest), kAbcDigest);
    EXPECT_EQ(ParseSha256Text(kAbcDigest), digest);
    EXPECT_EQ(ParseSha256Text("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
              digest);
    for (const std::string_view bad :
         {std::string_view(kAbcDigest).substr(1), std::string_view(""),
          std::string_view("za7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
          std::string_view("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0")})
    {
        EXPECT_FALSE(ParseSha256Text(bad)) << bad;
    }
}

// A digest asked for while the program is already exiting, after the exit handlers the library
// registers have run: what the update's worker does when the dialog's main thread ends the
// program under it (its display gone). The handler below is registered before the library is
// first used, so it runs after the library's own.
void DigestWhileExiting()
{
    const auto digest = Sha256Of(BytesOf("abc"));
    ::_exit(digest && Sha256Text(*digest) == kAbcDigest ? 0 : 3);
}

TEST(PayloadDigestDeathTest, StillWorksWhileTheProgramExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(DigestWhileExiting);
            (void)Sha256Of(BytesOf("first use"));
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
