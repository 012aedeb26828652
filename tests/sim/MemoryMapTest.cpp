// The sparse memory map: regions join when writes touch or overlap them, and later bytes win.
#include "MemoryMap.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// One write of a case. The order within a case matters, since a later write replaces bytes of an
// earlier one.
struct Put
{
    uint32_t address;
    Bytes bytes;
};

TEST(MemoryMap, JoinsTouchingAndOverlappingWrites)
{
    struct Case
    {
        const char* what;
        std::vector<Put> writes;
        std::map<uint32_t, Bytes> regions;
    };
    // In the bridging case the write covers 11 to 14, between the regions 10..11 and 14..15: byte
    // 10 keeps 1, byte 15 keeps 6, and the region at 20 stays apart because 16 to 19 are
    // unwritten. An empty write succeeds but leaves no region.
    const Case cases[] = {
        {"apart", {{10, {1, 2}}, {20, {3}}}, {{10, {1, 2}}, {20, {3}}}},
        {"appended", {{10, {1, 2}}, {12, {3}}}, {{10, {1, 2, 3}}}},
        {"in front, touching", {{10, {1, 2}}, {8, {5, 6}}}, {{8, {5, 6, 1, 2}}}},
        {"overwritten inside", {{10, {1, 2, 3, 4}}, {11, {9, 9}}}, {{10, {1, 9, 9, 4}}}},
        {"over the end", {{10, {1, 2}}, {11, {7, 8, 9}}}, {{10, {1, 7, 8, 9}}}},
        {"bridging two regions",
         {{10, {1, 2}}, {14, {5, 6}}, {20, {9}}, {11, {7, 7, 7, 7}}},
         {{10, {1, 7, 7, 7, 7, 6}}, {20, {9}}}},
        {"covering several",
         {{10, {1}}, {12, {2}}, {14, {3}}, {9, Bytes(8, 0)}},
         {{9, Bytes(8, 0)}}},
        {"the last byte of the address space", {{0xFFFFFFFF, {4}}}, {{0xFFFFFFFF, {4}}}},
        {"nothing", {{10, {}}}, {}},
    };
    for (const Case& c : cases)
    {
        CMemoryMap memory;
        size_t stored = 0;
        for (const Put& put : c.writes)
        {
            ASSERT_TRUE(memory.Write(put.address, put.bytes.data(),
                                     static_cast<uint32_t>(put.bytes.size())))
                << c.what;
        }
        EXPECT_EQ(memory.Regions(), c.regions) << c.what;
        // Overlapped bytes count once: the bridging case writes 2 + 2 + 1 + 4 = 9 bytes but stores
        // 7.
        for (const auto& [start, bytes] : c.regions)
        {
            stored += bytes.size();
        }
        EXPECT_EQ(memory.StoredBytes(), stored) << c.what;
    }
}

TEST(MemoryMap, TellsWhetherAWriteWouldJoinARegion)
{
    CMemoryMap memory;
    const Bytes four = {1, 2, 3, 4};
    memory.Write(100, four.data(), 4); // 100..103
    memory.Write(200, four.data(), 4); // 200..203
    struct Case
    {
        uint32_t address;
        uint32_t size;
        bool touches;
    };
    // Touching means no gap at all. Two bytes at 98 end at 99, right before 100, and join; one
    // byte at 98 leaves 99 free and does not. In the same way 150 + 50 reaches 199, next to 200,
    // while 150 + 49 stops one short.
    const Case cases[] = {
        {98, 2, true},  {98, 1, false}, {104, 1, true},  {105, 1, false},
        {101, 1, true}, {90, 30, true}, {150, 50, true}, {150, 49, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(memory.Touches(c.address, c.size), c.touches) << c.address << "+" << c.size;
    }
    EXPECT_FALSE(CMemoryMap().Touches(0, 4));
}

TEST(MemoryMap, RefusesWritesPastTheAddressSpace)
{
    CMemoryMap memory;
    const Bytes two = {1, 2};
    // The first byte would still fit, but the write is refused as a whole and nothing of it is
    // stored.
    EXPECT_FALSE(memory.Write(0xFFFFFFFF, two.data(), 2));
    EXPECT_TRUE(memory.Regions().empty());
    EXPECT_EQ(memory.StoredBytes(), 0u);
}

TEST(MemoryMap, ReadsUpToTheFirstUnwrittenByte)
{
    CMemoryMap memory;
    const Bytes four = {1, 2, 3, 4};
    memory.Write(100, four.data(), 4);
    memory.Write(110, four.data(), 4);
    struct Case
    {
        uint32_t address;
        uint32_t size;
        Bytes expected;
    };
    // Reading 50 bytes from 102 gives bytes 102 and 103 and stops at the gap, although 110 is
    // written again. A start at 99 gives nothing, because the very first byte is unwritten.
    const Case cases[] = {
        {100, 4, {1, 2, 3, 4}}, {101, 2, {2, 3}}, {102, 50, {3, 4}},
        {104, 4, {}},           {99, 4, {}},      {113, 1, {4}},
    };
    for (const Case& c : cases)
    {
        Bytes out(c.size, 0xAA);
        // Read returns how many bytes it copied. Cutting the buffer to that count drops the
        // untouched 0xAA filler, so wrong counts and wrong bytes both fail the comparison.
        out.resize(memory.Read(c.address, out.data(), c.size));
        EXPECT_EQ(out, c.expected) << c.address << "+" << c.size;
    }
}

} // namespace
