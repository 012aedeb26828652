// Round trips over a table of inputs, the bits past the end of a stream, damaged streams, and
// arbitrary bytes expanded by both codecs.
#include "ArithmeticCompression.h"
#include "CodecRun.h"
#include "ReferenceProbe.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

using namespace sampledata;

struct Input
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::vector<uint8_t> bytes;
};

// GoogleTest finds this by argument type and prints the name in failures, where it would otherwise
// dump the object's raw bytes.
void PrintTo(const Input& input, std::ostream* os)
{
    *os << input.name;
}

std::vector<uint8_t> Cycle(std::size_t size)
{
    std::vector<uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // The text is 20 characters long, so the index never reaches its terminating zero; byte 20
        // is 'T' again, and from there on everything repeats at distance 20.
        out[i] = static_cast<uint8_t>("The quick brown fox "[i % 20]);
    }
    return out;
}

std::vector<Input> Inputs()
{
    std::vector<Input> inputs;
    // Sizes around the longest match (60 bytes) and around the window (4096 bytes), where an error
    // of one would show.
    for (std::size_t size : {1, 59, 60, 61, 118, 119, 4095, 4096, 4097})
    {
        inputs.push_back({"text_" + std::to_string(size), Cycle(size)});
        inputs.push_back({"random_" + std::to_string(size), RandomBytes(size, 100 + size)});
    }
    inputs.push_back({"run_of_zeros", std::vector<uint8_t>(100000, 0)});
    inputs.push_back({"run_of_spaces", std::vector<uint8_t>(9000, ' ')});
    std::vector<uint8_t> runs;
    for (int i = 0; i < 300; ++i)
    {
        // Run lengths go from 1 to 97 and start again at i = 97, so they fall on both sides of the
        // 60-byte match limit. The byte value wraps at 256, and neighbouring runs always differ.
        runs.insert(runs.end(), static_cast<std::size_t>(1 + i % 97), static_cast<uint8_t>(i));
    }
    inputs.push_back({"short_and_long_runs", runs});
    inputs.push_back({"english_text", EnglishText(200000)});
    inputs.push_back({"random_large", RandomBytes(300000, 9)});
    inputs.push_back({"picture_800x480_rgb565", Picture565()});
    return inputs;
}

class RoundTrip : public ::testing::TestWithParam<Input>
{
};

std::vector<uint8_t> CompressAll(const std::vector<uint8_t>& input)
{
    return CompressWith<CArithmeticCompression>(input);
}

std::vector<uint8_t> Expand(const std::vector<uint8_t>& coded, uint32_t length)
{
    return ExpandWith<CArithmeticCompression>(coded, length);
}

TEST_P(RoundTrip, ExpandsBackToTheInput)
{
    const auto& input = GetParam().bytes;
    const auto coded = CompressAll(input);
    ASSERT_FALSE(coded.empty());
    EXPECT_EQ(Expand(coded, static_cast<uint32_t>(input.size())), input);
}

TEST_P(RoundTrip, BitsPastTheSourceEndDoNotMatter)
{
    // The reader asks for bits past the last coded byte. Give it real 0 bits, real 1 bits, or
    // nothing at all (it then supplies its own): the output must be the same.
    const auto& input = GetParam().bytes;
    const auto coded = CompressAll(input);
    const auto length = static_cast<uint32_t>(input.size());
    // Only the two kinds of real bits are tried here; ExpandsBackToTheInput decodes the same
    // streams with nothing after them.
    for (uint8_t fill : {0x00, 0xFF})
    {
        auto padded = coded;
        padded.insert(padded.end(), 8, fill);
        EXPECT_EQ(Expand(padded, length), input) << "fill " << int(fill);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTrip, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return info.param.name; });

TEST(RoundTrip, SixtyByteMatchesReplaceTheOlderPosition)
{
    // A long run keeps only the newest position of each identical 60-byte string; the stream
    // must still expand exactly, and compress a run to a tiny fraction of its size.
    const std::vector<uint8_t> run(50000, 'x');
    const auto coded = CompressAll(run);
    // One literal and matches of at most 60 bytes need 834 matches for 50,000 bytes; 1200 bytes
    // leave about 11.5 bits for each.
    EXPECT_LT(coded.size(), 1200U);
    EXPECT_EQ(Expand(coded, 50000), run);
}

TEST(DamagedStream, StaysInsideLengthPlus59AndEnds)
{
    // The fixed seed makes each trial repeatable, so the trial number in a failure is enough to
    // find its stream again.
    std::mt19937 gen(2024);
    const auto good = CompressAll(EnglishText(5000));
    constexpr uint8_t kGuard = 0xA5;
    for (int trial = 0; trial < 300; ++trial)
    {
        std::vector<uint8_t> stream;
        if (trial % 2 == 0)
        {
            stream = RandomBytes(1 + gen() % 400, static_cast<uint32_t>(trial));
        }
        else
        {
            // Up to three bits are flipped before the cut, so a flip may land in the part that is
            // dropped, and two may cancel out. The cut keeps at least one byte.
            stream = good;
            for (int flips = 0; flips < 3; ++flips)
            {
                stream[gen() % stream.size()] ^= static_cast<uint8_t>(1U << (gen() % 8));
            }
            stream.resize(1 + gen() % stream.size());
        }
        // Chosen without regard to the stream, so the decoder is often asked for more bytes than
        // the stream can supply.
        const uint32_t length = 1 + gen() % 6000;
        // A 60-byte match that starts at the last wanted byte ends 59 bytes past length. The 64
        // guard bytes beyond that overrun reveal a store that goes further.
        std::vector<uint8_t> out(length + CArithmeticCompression::kMaxOverrun + 64, kGuard);
        CArithmeticCompression codec;
        const uint32_t n = codec.Decompress(stream.data(), static_cast<uint32_t>(stream.size()),
                                            out.data(), length);
        // Even a damaged stream must yield the full length: decoding ends by the output count, not
        // by running out of source.
        ASSERT_GE(n, length);
        ASSERT_LE(n, length + CArithmeticCompression::kMaxOverrun);
        // Starts at n, not at length, because the bytes in between belong to the last match and
        // may be overwritten.
        for (std::size_t i = n; i < out.size(); ++i)
        {
            ASSERT_EQ(out[i], kGuard) << "trial " << trial << " stored past its count at " << i;
        }
    }
}

// Streams that no compressor of ours writes expand to what the literal codec makes of them:
// seeded random tokens whose first matches reach into the window's start content around its
// edge (spaces up to 4036 bytes before the first byte, zeros beyond), and seeded random bytes
// taken for a stream.
TEST(ArbitraryStream, ExpandsToWhatTheLiteralCodecMakesOfIt)
{
    std::mt19937 gen(1604);
    auto below = [&gen](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
    reference::CReferenceArithmeticCompressionProbe coder;
    for (uint32_t trial = 0; trial < 300; ++trial)
    {
        std::vector<Token> tokens;
        uint32_t length = 0;
        const uint32_t count = 1 + below(12);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (below(4) == 0)
            {
                tokens.push_back(Lit(static_cast<char>(below(256))));
                ++length;
                continue;
            }
            const uint32_t n = 3 + below(58);
            // Early on, reach back to within 120 bytes of the start content's far end; later,
            // anywhere in the window.
            const uint32_t nearest = length + 3976 < 4096 ? length + 3976 : 1;
            tokens.push_back(Match(n, nearest + below(4097 - nearest)));
            length += n;
        }
        const auto stream = coder.Code(tokens);
        ASSERT_EQ(ExpandWith<CArithmeticCompression>(stream, length),
                  ExpandWith<reference::CReferenceArithmeticCompression>(stream, length))
            << "coded tokens " << trial << ": " << ::testing::PrintToString(tokens);

        const auto bytes = RandomBytes(16 + below(240), 5000 + trial);
        const uint32_t any = 1 + below(2000);
        ASSERT_EQ(ExpandWith<CArithmeticCompression>(bytes, any),
                  ExpandWith<reference::CReferenceArithmeticCompression>(bytes, any))
            << "random stream " << trial << " of length " << any;
    }
}

} // namespace
