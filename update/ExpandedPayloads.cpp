/*
 * Works out which payload ids an update can need and keeps their expanded bytes in memory.
 * PlanResources gives a list of ids without duplicates, in plan order, and the constructor expands
 * such a list into a map. Lookups afterwards only read that map.
 */
#include "ExpandedPayloads.h"

#include "ArithmeticCompression.h"
#include "MachineCatalogue.h"
#include "PayloadExpansion.h"
#include "PayloadPlan.h"

#include <algorithm>
#include <memory>

CExpandedPayloads::CExpandedPayloads(const IPayloadSource& containers,
                                     const std::vector<uint16_t>& ids)
    : m_containers(containers)
{
    // The codec's working state is large; one on the heap serves every payload.
    const auto codec = std::make_unique<CArithmeticCompression>();
    for (const uint16_t id : ids)
    {
        // Only bytes proven against their recorded digest are kept.
        ExpandedPayload payload;
        // A failed id is skipped without a report here; Expanded then returns null for it.
        if (ExpandPayload(containers, id, *codec, payload) == ExpansionOutcome::Expanded)
        {
            const std::span<const uint8_t> bytes = payload.Bytes();
            m_expanded.emplace(id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
    }
}

const std::vector<uint8_t>* CExpandedPayloads::Expanded(uint16_t id) const
{
    const auto found = m_expanded.find(id);
    // The pointer stays valid as long as this object, because the map is not changed after
    // construction.
    return found != m_expanded.end() ? &found->second : nullptr;
}

std::vector<uint16_t> PlanResources(uint32_t mask)
{
    std::vector<uint16_t> ids;
    for (uint32_t type = 0; type < kMachineTypeCount; ++type)
    {
        if (!IsMachineTypeAccepted(type, mask))
        {
            continue;
        }
        for (const PayloadStep& step : g_PayloadPlan)
        {
            // May be 0 for a step that does not run on this machine, so it is added only if
            // StepRuns agrees. With mask 2 only type 2 is taken, and the list opens with its
            // splash resource, 146.
            const uint16_t id = StepResource(step, g_MachineTypes[type]);
            if (StepRuns(step, g_MachineTypes[type]) &&
                std::find(ids.begin(), ids.end(), id) == ids.end())
            {
                ids.push_back(id);
            }
        }
    }
    return ids;
}
