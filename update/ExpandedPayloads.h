// Payloads expanded once and shared read-only by any number of attempts running at the same
// time: each container is expanded when the object is made, never again, and the bytes are
// never changed afterwards, so attempts on several threads may read them without a lock.
#pragma once

#include "PayloadSource.h"

#include <cstdint>
#include <map>
#include <vector>

class CExpandedPayloads final : public IPayloadSource
{
public:
    // Expands the container of every id from containers, which must outlive this object. A
    // container that is missing, or whose bytes differ from its recorded digest, is not kept:
    // the transfer then takes it from containers and reports it as it always does.
    CExpandedPayloads(const IPayloadSource& containers, const std::vector<uint16_t>& ids);

    std::optional<std::span<const uint8_t>> Find(uint16_t id) const override
    {
        return m_containers.Find(id);
    }
    std::optional<Sha256Digest> ExpandedDigest(uint16_t id) const override
    {
        return m_containers.ExpandedDigest(id);
    }
    const std::vector<uint8_t>* Expanded(uint16_t id) const override;

private:
    const IPayloadSource& m_containers;
    std::map<uint16_t, std::vector<uint8_t>> m_expanded;
};

// The resources that an update sends to the machine types of mask, each once.
std::vector<uint16_t> PlanResources(uint32_t mask);
