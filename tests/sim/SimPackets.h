// Packets for the simulated-unit tests, spelled out field by field in wire order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtest
{

// Appends little-endian fields in order.
class CBytes
{
public:
    CBytes() { m_bytes.reserve(64); }

    CBytes& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    CBytes& U16(uint16_t value) { return U8(static_cast<uint8_t>(value)).U8(value >> 8); }
    CBytes& U32(uint32_t value) { return U16(static_cast<uint16_t>(value)).U16(value >> 16); }
    CBytes& Text(const std::string& text)
    {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    CBytes& Zeros(size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, 0);
        return *this;
    }
    CBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    operator std::vector<uint8_t>() const { return m_bytes; }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// "QM", command, sequence and data length: the first 12 bytes of every packet.
inline CBytes Head(uint16_t command, uint32_t sequence, uint32_t dataLength)
{
    return CBytes().Text("QM").U16(command).U32(sequence).U32(dataLength);
}

// A request without data whose parameters are 32-bit words from offset 12 on.
inline std::vector<uint8_t> Simple(uint16_t command, uint32_t sequence,
                                   const std::vector<uint32_t>& words = {})
{
    CBytes packet = Head(command, sequence, 0);
    for (uint32_t word : words)
    {
        packet.U32(word);
    }
    return packet.Zeros(20 - 4 * words.size());
}

// Command 5 with its parameters: Address, Length, Option1, Option2, Selector, Mode, 4 spare.
inline CBytes Memory(uint32_t sequence, uint32_t dataLength, uint32_t address, uint32_t length,
                     uint16_t mode, uint16_t selector = 1)
{
    return Head(5, sequence, dataLength)
        .U32(address)
        .U32(length)
        .U16(8)
        .U16(1)
        .U16(selector)
        .U16(mode)
        .Zeros(4);
}

inline std::vector<uint8_t> Write(uint32_t sequence, uint32_t address,
                                  const std::vector<uint8_t>& data)
{
    const auto size = static_cast<uint32_t>(data.size());
    const uint16_t mode = address == 0xFFFFFFFF ? 2 : 0;
    return Memory(sequence, size, address, size, mode).Raw(data);
}

inline std::vector<uint8_t> Read(uint32_t sequence, uint32_t address, uint32_t length)
{
    return Memory(sequence, 0, address, length, 1);
}

} // namespace simtest
