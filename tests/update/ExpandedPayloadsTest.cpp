// Payloads expanded once for a whole run: every container is read and expanded when the run
// starts, and the attempts write the shared bytes without reading a container again.
#include "ExpandedPayloads.h"
#include "MachineCatalogue.h"
#include "UpdateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace updatetest;

// Counts how often a container is asked for.
class CCountingPayloads final : public IPayloadSource
{
public:
    explicit CCountingPayloads(const IPayloadSource& inner) : m_inner(inner) {}
    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override
    {
        ++finds;
        return m_inner.Find(id);
    }
    std::optional<Sha256Digest> ExpandedDigest(uint16_t id) const override
    {
        return m_inner.ExpandedDigest(id);
    }
    mutable int finds = 0;

private:
    const IPayloadSource& m_inner;
};

TEST(ExpandedPayloads, EachPayloadIsExpandedOnceForAnyNumberOfAttempts)
{
    const std::vector<uint16_t> ids = PlanResources(kAcceptedMachineTypes);
    std::vector<uint16_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint16_t>{144, 146, 195, 196, 197, 198, 199}));

    CTestPayloads containers;
    for (const auto& [id, bytes] : StandInPayloads())
    {
        containers.Add(id, bytes);
    }
    const CCountingPayloads counting(containers);
    const CExpandedPayloads shared(counting, ids);
    EXPECT_EQ(counting.finds, 7);

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const Attempt a = RunAttempt(SimUnitConfig{}, {}, shared);
        EXPECT_EQ(a.result, 0) << attempt;
        EXPECT_EQ(a.memory.at(0x80000000), StandInPayloads().at(146)) << attempt;
        EXPECT_EQ(a.memory.at(0x00008000), StandInPayloads().at(144)) << attempt;
    }
    EXPECT_EQ(counting.finds, 7) << "no attempt went back to a container";
}

TEST(ExpandedPayloads, ADamagedContainerIsLeftToTheTransferToReport)
{
    CTestPayloads containers;
    for (const auto& [id, bytes] : StandInPayloads())
    {
        containers.Add(id, bytes);
    }
    containers.AddRaw(195, {0x10, 0x00, 0x00, 0x00}); // claims 16 bytes, has no stream
    containers.Remove(196);
    const CExpandedPayloads shared(containers, PlanResources(kAcceptedMachineTypes));
    EXPECT_EQ(shared.Expanded(195), nullptr);
    EXPECT_EQ(shared.Expanded(196), nullptr);
    ASSERT_NE(shared.Expanded(146), nullptr);

    // The missing one fails the attempt just as it does without sharing.
    const Attempt withSharing = RunAttempt(SimUnitConfig{}, {}, shared);
    const Attempt without = RunAttempt(SimUnitConfig{}, {}, containers);
    EXPECT_EQ(withSharing.result, without.result);
    EXPECT_EQ(withSharing.events, without.events);
}

} // namespace
