// Random access to the bytes of a file or a buffer, for readers that must not trust what they
// read: every read names its range, and a range that is not all there fails.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

class IByteSource
{
public:
    virtual ~IByteSource() = default;

    // The number of bytes there are.
    virtual std::uint64_t Size() const = 0;

    // Fills out with the bytes from offset on. False, with out in an unspecified state, when
    // the range is not wholly inside the source or the read fails.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// The bytes of a buffer that outlives the source.
class CMemoryByteSource final : public IByteSource
{
public:
    explicit CMemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint64_t Size() const override { return m_bytes.size(); }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset)
        {
            return false;
        }
        if (!out.empty())
        {
            std::memcpy(out.data(), m_bytes.data() + offset, out.size());
        }
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};
