// The adaptive model, the offset table, the searches and the bit writer of the literal codec,
// seen from inside.
#include "ReferenceProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// With 314 codes counted once each, RankCum()[r] is the sum of the frequencies above rank r: 314
// at 0, 1 at 313 and 0 at 314. Ranks start at 1, so code 65 has rank 66.
TEST(CoderModel, StartsFromTheFixedTables)
{
    reference::CReferenceArithmeticCompressionProbe p;
    EXPECT_EQ(p.RankCum()[0], 314U);
    EXPECT_EQ(p.RankCum()[313], 1U);
    EXPECT_EQ(p.RankCum()[314], 0U);
    EXPECT_EQ(p.CodeToRank()[65], 66);
    EXPECT_EQ(p.OffsetCum()[0], 28568U);
    EXPECT_EQ(p.OffsetCum()[1], 28519U);
    EXPECT_EQ(p.OffsetCum()[4095], 2U);
    EXPECT_EQ(p.OffsetCum()[4096], 0U);
    EXPECT_TRUE(p.Consistent());
}

TEST(CoderModel, FirstUpdateMovesTheCodeToTheFrontOfItsRun)
{
    reference::CReferenceArithmeticCompressionProbe p;
    // All frequencies are 1, so the run of equals starts at rank 1. Code 65 trades places with
    // code 0 there and is then counted, which raises the total from 314 to 315.
    p.Update(66); // code 65, 'A'
    EXPECT_EQ(p.RankToCode()[1], 65);
    EXPECT_EQ(p.CodeToRank()[65], 1);
    EXPECT_EQ(p.RankToCode()[66], 0);
    EXPECT_EQ(p.CodeToRank()[0], 66);
    EXPECT_EQ(p.RankFreq()[1], 2U);
    EXPECT_EQ(p.RankCum()[0], 315U);
    EXPECT_TRUE(p.Consistent());
}

TEST(CoderModel, HalvesBeforeCountingOnceTheTotalReaches32767)
{
    reference::CReferenceArithmeticCompressionProbe p;
    // 314 + 32453 = 32767 brings the total just to the limit, with no halving yet.
    for (int i = 0; i < 32453; ++i)
    {
        p.Update(p.RankOf(7));
    }
    EXPECT_EQ(p.RankFreq()[1], 32454U);
    EXPECT_EQ(p.RankCum()[0], 32767U);
    EXPECT_EQ(p.RankFreq()[314], 1U);

    // Halving rounds up: 32454 becomes 16227 and each 1 stays 1. Counting then gives 16228, and
    // with the 313 other codes the total is 16541.
    p.Update(p.RankOf(7));
    EXPECT_EQ(p.RankFreq()[1], 16228U);
    EXPECT_EQ(p.RankCum()[0], 16541U);
    EXPECT_EQ(p.RankFreq()[2], 1U) << "a frequency of 1 stays 1";
    EXPECT_TRUE(p.Consistent());
}

TEST(CoderModel, StaysConsistentUnderMixedUpdates)
{
    reference::CReferenceArithmeticCompressionProbe p;
    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 1103515245 + 12345;
        // skewed choice of codes, so ranks move and the total halves many times
        const uint32_t code = (state >> 16) % ((state >> 8) % 4 == 0 ? 314 : 12);
        p.Update(p.RankOf(code));
    }
    EXPECT_TRUE(p.Consistent());
}

// Rank r covers RankCum()[r] up to, but not including, RankCum()[r - 1]. Offsets start at 0, so
// entry 2000 is the low end of offset 1999. Values above the total fall to the first entry.
TEST(CoderModel, SearchesReturnTheEndsOfTheirRanges)
{
    reference::CReferenceArithmeticCompressionProbe p;
    const uint32_t below313 = p.RankCum()[313] - 1;
    EXPECT_EQ(p.FindRank(below313), 314U);
    EXPECT_EQ(p.FindRank(p.RankCum()[1]), 1U);
    EXPECT_EQ(p.FindRank(UINT32_MAX), 1U);
    EXPECT_EQ(p.FindRank(p.RankCum()[101]), 101U) << "x at an interval's low end";

    EXPECT_EQ(p.FindOffset(p.OffsetCum()[1]), 0U);
    EXPECT_EQ(p.FindOffset(UINT32_MAX), 0U);
    EXPECT_EQ(p.FindOffset(p.OffsetCum()[4095] - 1), 4095U);
    EXPECT_EQ(p.FindOffset(0), 4095U);
    EXPECT_EQ(p.FindOffset(p.OffsetCum()[2000]), 1999U);
}

TEST(BitWriter, PadLastByteStoresOnlyAStartedByte)
{
    std::vector<uint8_t> out(4, 0xEE);
    reference::CReferenceArithmeticCompressionProbe p;

    p.StartWriting(out.data(), 4);
    p.PadLastByte();
    EXPECT_EQ(p.CodeCount(), 0U);
    EXPECT_EQ(out[0], 0xEE);

    p.StartWriting(out.data(), 4);
    p.WriteBit(1);
    p.PadLastByte();
    EXPECT_EQ(p.CodeCount(), 1U);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[1], 0xEE);

    p.StartWriting(out.data(), 4);
    // Bits fill a byte from the top: the first eight give 0xB2, and the ninth is padded with zeros
    // to 0x80.
    for (uint32_t bit : {1U, 0U, 1U, 1U, 0U, 0U, 1U, 0U, 1U})
    {
        p.WriteBit(bit);
    }
    p.PadLastByte();
    EXPECT_EQ(p.CodeCount(), 2U);
    EXPECT_EQ(out[0], 0xB2);
    EXPECT_EQ(out[1], 0x80);
}

TEST(BitWriter, NeverStoresAtOrPastTheCapacity)
{
    std::vector<uint8_t> out(4, 0xEE);
    reference::CReferenceArithmeticCompressionProbe p;
    p.StartWriting(out.data(), 2);
    // 32 bits would fill four bytes, twice the capacity given.
    for (int i = 0; i < 32; ++i)
    {
        p.WriteBit(1);
    }
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(out[3], 0xEE);
}

} // namespace
