// The compressor's choice of tokens, worked out by hand from the match finder's rules and read
// back from the stream with the literal decoder: both codecs must choose exactly these.
#include "ArithmeticCompression.h"
#include "CodecRun.h"
#include "ReferenceProbe.h"
#include "SampleData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Case
{
    const char* name;
    std::string input;
    std::vector<Token> tokens;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// 59 different bytes with no repeat: each is a literal, and the next token starts at window
// position 4036 + 59 = 4095, whose 60-byte string reads the copy of positions 0-58 at 4096-4154.
const std::string kDistinct59 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456";

std::vector<Token> Literals(const std::string& text)
{
    std::vector<Token> tokens;
    for (const char c : text)
    {
        tokens.push_back(Lit(c));
    }
    return tokens;
}

std::vector<Token> Concat(std::vector<Token> a, const std::vector<Token>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Case> Cases()
{
    const std::string m57(57, 'm');
    return {
        // The shortest match is coded, not spelled out as three literals.
        {"three_byte_match", "xyz_xyz", Concat(Literals("xyz_"), {Match(3, 4)})},
        // At the second "abc" of "abc3" the search meets position 0 ("abc1", distance 8) and
        // then, to its right, position 4 ("abc2", distance 4): equally long, the nearer wins.
        {"tie_nearer_met_second", "abc1abc2abc3",
         Concat(Literals("abc1"), {Match(3, 4), Lit('2'), Match(3, 4), Lit('3')})},
        // The same at eight equal bytes, the most a string can share with the key while still
        // differing from it within bytes 1-8: the nearer "abcdefgh2" must not be passed over.
        {"tie_of_eight_nearer_met_second", "abcdefgh1abcdefgh2abcdefgh3",
         Concat(Literals("abcdefgh1"), {Match(8, 9), Lit('2'), Match(8, 9), Lit('3')})},
        // The second copy of "abc" + 57 m replaces position 0 at the top of the tree and takes
        // its right child, position 60 ("abcz"). "abcq" then meets position 64 (distance 60)
        // first and position 60 (distance 64) below it: equally long, the nearer one stays.
        {"tie_nearer_met_first", "abc" + m57 + "abcz" + "abc" + m57 + "abcq",
         Concat(Literals("abcm"),
                {Match(56, 1), Match(3, 60), Lit('z'), Match(60, 64), Match(3, 60), Lit('q')})},
        // The string at position 4095 is 60 spaces only when its last byte, stored at position
        // 58, was copied to 4154: it then matches the 60 spaces of the window start at 3976.
        {"window_start_copy_reaches_position_58", kDistinct59 + std::string(60, ' ') + "!",
         Concat(Literals(kDistinct59), {Match(60, 119), Lit('!')})},
    };
}

class MatchRules : public ::testing::TestWithParam<Case>
{
};

TEST_P(MatchRules, BothCodecsChooseTheseTokens)
{
    const Case& c = GetParam();
    const auto input = sampledata::Bytes(c.input);
    const auto length = static_cast<uint32_t>(input.size());
    reference::CReferenceArithmeticCompressionProbe probe;

    const auto literal = CompressWith<reference::CReferenceArithmeticCompression>(input);
    EXPECT_EQ(probe.Tokens(literal, length), c.tokens) << "literal codec";
    const auto fast = CompressWith<CArithmeticCompression>(input);
    EXPECT_EQ(probe.Tokens(fast, length), c.tokens) << "product codec";
    EXPECT_EQ(ExpandWith<CArithmeticCompression>(fast, length), input);
}

INSTANTIATE_TEST_SUITE_P(Compressor, MatchRules, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
