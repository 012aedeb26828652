// The simulated unit's memory: a sparse map of what the host wrote, kept as disjoint contiguous
// regions (writes that touch or overlap a region join it; later bytes win).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class CMemoryMap
{
public:
    // Stores size bytes at address. False, storing nothing, when the range would pass the end of
    // the 32-bit address space.
    bool Write(uint32_t address, const uint8_t* data, uint32_t size);

    // Copies the written bytes from address on into dest, at most size of them, stopping at the
    // first byte never written. Returns how many were copied.
    uint32_t Read(uint32_t address, uint8_t* dest, uint32_t size) const;

    // True when a write of size bytes at address would join a region (it overlaps or touches
    // one) rather than start one of its own.
    bool Touches(uint32_t address, uint32_t size) const;

    // The regions by start address.
    const std::map<uint32_t, std::vector<uint8_t>>& Regions() const { return m_regions; }

    uint64_t StoredBytes() const { return m_stored; }

private:
    std::map<uint32_t, std::vector<uint8_t>> m_regions;
    uint64_t m_stored = 0;
};
