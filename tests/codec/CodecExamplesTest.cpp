// The worked examples of the stream format, in both directions, and the refused calls.
#include "ArithmeticCompression.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using sampledata::Bytes;

// A plain text and its one exact coded form; the same pair serves both directions.
struct Example
{
    const char* name;
    std::string plain;
    std::vector<uint8_t> coded;
};

void PrintTo(const Example& example, std::ostream* os)
{
    *os << example.name;
}

// The first two coded bytes of "abc" and "abcabcabcabc" agree, because both begin with the same
// three literals; after them the longer text needs only a match that reads bytes it is itself
// producing. Five spaces take 3 bytes with no earlier input, since the window already holds
// spaces.
std::vector<Example> Examples()
{
    return {
        {"three_literals", "abc", {0xB0, 0xA8, 0xC2, 0x00}},
        {"run_at_distance_1", "aaaaaaaaaa", {0xB0, 0x3C, 0x6A, 0xC0}},
        {"match_repeats_own_output", "abcabcabcabc", {0xB0, 0xA8, 0xC1, 0xE0, 0x0D, 0x70}},
        {"match_into_space_filled_window", "     ", {0x2D, 0xA7, 0x40}},
        {"single_byte", "A", {0xCA, 0x80}},
    };
}

class WorkedExample : public ::testing::TestWithParam<Example>
{
};

TEST_P(WorkedExample, CompressWritesExactlyTheStream)
{
    const Example& ex = GetParam();
    const auto plain = Bytes(ex.plain);
    CArithmeticCompression codec;
    // 64 bytes are ample, as the longest example codes to 6. The 0xEE filling makes a stray store
    // visible.
    std::vector<uint8_t> out(64, 0xEE);
    const uint32_t n = codec.Compress(plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                                      static_cast<uint32_t>(out.size()));
    // Fatal on purpose: n bounds the range and the index used next.
    ASSERT_EQ(n, ex.coded.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), ex.coded);
    EXPECT_EQ(out[n], 0xEE) << "nothing is stored after the last coded byte";
}

TEST_P(WorkedExample, DecompressExpandsExactlyThePlainBytes)
{
    const Example& ex = GetParam();
    CArithmeticCompression codec;
    const auto length = static_cast<uint32_t>(ex.plain.size());
    // Decompress needs room for kMaxOverrun bytes past the requested length, so the buffer must be
    // larger than the plain text. The last 8 bytes are extra.
    std::vector<uint8_t> out(length + CArithmeticCompression::kMaxOverrun + 8, 0xEE);
    const uint32_t n = codec.Decompress(ex.coded.data(), static_cast<uint32_t>(ex.coded.size()),
                                        out.data(), length);
    ASSERT_EQ(n, length);
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), ex.plain);
    // For these streams the byte just after the text keeps its filling, although the overrun room
    // would allow a store there.
    EXPECT_EQ(out[n], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Stream, WorkedExample, ::testing::ValuesIn(Examples()),
                         [](const auto& info) { return info.param.name; });

TEST(CodecObject, OneObjectServesManyCallsInAnyOrder)
{
    // Every call starts from a full reset: results do not depend on earlier calls.
    CArithmeticCompression codec;
    std::vector<uint8_t> scratch(4096);
    const auto noise = sampledata::RandomBytes(3000, 1);
    // Random input moves the codec far from its starting state; the result itself is not used.
    // Anything left over would change the short streams checked in the loop.
    codec.Compress(noise.data(), 3000, scratch.data(), 4096);
    for (const Example& ex : Examples())
    {
        const auto plain = Bytes(ex.plain);
        std::vector<uint8_t> out(64);
        const uint32_t n =
            codec.Compress(plain.data(), static_cast<uint32_t>(plain.size()), out.data(), 64);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), ex.coded) << ex.name;
        const uint32_t m = codec.Decompress(ex.coded.data(), static_cast<uint32_t>(ex.coded.size()),
                                            out.data(), static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(std::string(out.begin(), out.begin() + m), ex.plain) << ex.name;
    }
}

// All the calls share one output buffer, so the single comparison at the end covers each of them.
TEST(CodecObject, RefusedCallsReturnZeroAndStoreNothing)
{
    CArithmeticCompression codec;
    const std::vector<uint8_t> coded = {0xB0, 0xA8, 0xC2, 0x00};
    const auto plain = Bytes("abc");
    std::vector<uint8_t> out(64, 0xEE);
    const std::vector<uint8_t> untouched(64, 0xEE);

    EXPECT_EQ(codec.Decompress(coded.data(), 4, out.data(), 0), 0U);
    EXPECT_EQ(codec.Decompress(coded.data(), 0, out.data(), 3), 0U);
    EXPECT_EQ(codec.Decompress(nullptr, 4, out.data(), 3), 0U);
    EXPECT_EQ(codec.Decompress(coded.data(), 4, nullptr, 3), 0U);
    // Adding kMaxOverrun to UINT32_MAX would wrap to a small number and could pass a size check,
    // while out has only 64 bytes.
    EXPECT_EQ(codec.Decompress(coded.data(), 4, out.data(), UINT32_MAX), 0U)
        << "a length whose overrun room does not fit 32 bits is refused";

    EXPECT_EQ(codec.Compress(plain.data(), 0, out.data(), 64), 0U);
    EXPECT_EQ(codec.Compress(nullptr, 3, out.data(), 64), 0U);
    EXPECT_EQ(codec.Compress(plain.data(), 3, nullptr, 64), 0U);
    // "abc" codes to 4 bytes, so capacities 0 to 3 are all too small. Even the bytes that would
    // fit must not appear in out.
    for (uint32_t cap = 0; cap < 4; ++cap)
    {
        EXPECT_EQ(codec.Compress(plain.data(), 3, out.data(), cap), 0U) << "capacity " << cap;
    }
    EXPECT_EQ(out, untouched);
}

// The needed size is measured with ample room first, then tried with one byte less and with
// exactly that size.
TEST(CodecObject, CompressStopsWhenTheStreamDoesNotFit)
{
    CArithmeticCompression codec;
    const auto noise = sampledata::RandomBytes(1000, 3);
    std::vector<uint8_t> full(4096);
    const uint32_t need = codec.Compress(noise.data(), 1000, full.data(), 4096);
    ASSERT_GT(need, 1000U) << "random bytes do not compress";

    // One byte short: nothing is reported as success and nothing lands past the capacity.
    std::vector<uint8_t> shortBuf(need + 16, 0xEE);
    EXPECT_EQ(codec.Compress(noise.data(), 1000, shortBuf.data(), need - 1), 0U);
    // Index need - 1 is the first one outside the stated capacity. Bytes below it are not checked,
    // as part of the stream may be there.
    for (std::size_t i = need - 1; i < shortBuf.size(); ++i)
    {
        ASSERT_EQ(shortBuf[i], 0xEE) << "byte " << i;
    }
    // Exactly enough room is enough.
    std::vector<uint8_t> exact(need);
    // This buffer has no spare byte, so success means the codec asks for no reserve beyond the
    // stream.
    EXPECT_EQ(codec.Compress(noise.data(), 1000, exact.data(), need), need);
    EXPECT_EQ(exact, std::vector<uint8_t>(full.begin(), full.begin() + need));
}

} // namespace
