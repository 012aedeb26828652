/*
 * Adds up the expanded lengths the plan would write for one machine type, and the bytes written so
 * far over its payload steps, both as 64-bit sums.
 */
#include "PlanProgress.h"

#include "MachineCatalogue.h"
#include "PayloadContainer.h"

#include <numeric>

uint64_t PlanBytes(uint32_t machineTypeMask, const IPayloadSource& payloads)
{
    for (uint32_t type = 0; type < kMachineTypeCount; ++type)
    {
        if (!IsMachineTypeAccepted(type, machineTypeMask))
        {
            continue;
        }
        const MachineTypeInfo& row = g_MachineTypes[type];
        uint64_t total = 0;
        for (const PayloadStep& step : g_PayloadPlan)
        {
            if (!StepRuns(step, row))
            {
                continue;
            }
            const auto container = payloads.Find(StepResource(step, row));
            // The length is read from the header, so a container shorter than a header is left
            // unread and adds 0.
            if (container && container->size() >= payload::kHeaderSize)
            {
                total += payload::ReadLength(container->data());
            }
        }
        return total;
    }
    return 0;
}

uint64_t CPlanProgress::Written() const
{
    // The 64-bit start value makes the whole sum 64-bit; a 32-bit one could wrap.
    return std::accumulate(m_written.begin(), m_written.end(), uint64_t{0});
}
