#include "MemoryMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

uint64_t EndOf(const std::pair<const uint32_t, std::vector<uint8_t>>& region)
{
    return uint64_t{region.first} + region.second.size();
}

} // namespace

bool CMemoryMap::Write(uint32_t address, const uint8_t* data, uint32_t size)
{
    const uint64_t end = uint64_t{address} + size;
    if (end > (uint64_t{1} << 32))
    {
        return false;
    }
    if (size == 0)
    {
        return true;
    }
    // The region that starts at or before address and reaches it (or ends right there) grows;
    // otherwise a new one starts.
    auto base = m_regions.upper_bound(address);
    if (base != m_regions.begin() && EndOf(*std::prev(base)) >= address)
    {
        base = std::prev(base);
    }
    else
    {
        base = m_regions.emplace_hint(base, address, std::vector<uint8_t>{});
    }
    std::vector<uint8_t>& bytes = base->second;
    const uint64_t offset = address - base->first;
    if (offset + size > bytes.size())
    {
        m_stored += offset + size - bytes.size();
        bytes.resize(offset + size);
    }
    std::memcpy(bytes.data() + offset, data, size);

    // Later regions that the new bytes reach or touch join the base; the new bytes win.
    auto next = std::next(base);
    while (next != m_regions.end() && next->first <= EndOf(*base))
    {
        const uint64_t baseEnd = EndOf(*base);
        const uint64_t nextEnd = EndOf(*next);
        m_stored -= next->second.size();
        if (nextEnd > baseEnd)
        {
            const auto skip = static_cast<std::ptrdiff_t>(baseEnd - next->first);
            bytes.insert(bytes.end(), next->second.begin() + skip, next->second.end());
            m_stored += nextEnd - baseEnd;
        }
        next = m_regions.erase(next);
    }
    return true;
}

bool CMemoryMap::Touches(uint32_t address, uint32_t size) const
{
    const uint64_t end = uint64_t{address} + size;
    // The first region that starts after address touches the write when it starts by its end;
    // the region before it when it reaches address.
    const auto after = m_regions.upper_bound(address);
    if (after != m_regions.end() && after->first <= end)
    {
        return true;
    }
    return after != m_regions.begin() && EndOf(*std::prev(after)) >= address;
}

uint32_t CMemoryMap::Read(uint32_t address, uint8_t* dest, uint32_t size) const
{
    auto it = m_regions.upper_bound(address);
    if (it == m_regions.begin())
    {
        return 0;
    }
    --it;
    const uint64_t end = EndOf(*it);
    if (address >= end)
    {
        return 0;
    }
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(size, end - address));
    std::memcpy(dest, it->second.data() + (address - it->first), count);
    return count;
}
