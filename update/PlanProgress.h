// Progress over the whole payload plan: the bytes an update writes in all and how many of them
// are written, from the per-payload progress the transfer reports.
#pragma once

#include "PayloadPlan.h"
#include "PayloadSource.h"

#include <array>
#include <cstdint>

// The expanded bytes of every payload the plan sends to a machine this mask accepts (the first
// accepted type's row), read from the containers' headers. Payloads that are missing count 0.
uint64_t PlanBytes(uint32_t machineTypeMask, const IPayloadSource& payloads);

class CPlanProgress
{
public:
    void Start(uint64_t total)
    {
        m_total = total;
        m_written.fill(0);
    }

    // Payload step has written bytes of its own.
    void Update(uint32_t step, uint32_t written)
    {
        if (step < m_written.size())
        {
            m_written[step] = written;
        }
    }

    uint64_t Total() const { return m_total; }
    uint64_t Written() const;

private:
    uint64_t m_total = 0;
    std::array<uint32_t, kPayloadStepCount> m_written{};
};
