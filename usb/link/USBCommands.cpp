// CUSBInterface: the unit's commands, each one request and one reply (ReadMemory and
// FindFileInfo: one per step).
#include "USBInterface.h"

#include "ByteOrder.h"
#include "DeviceCommands.h"
#include "LinkErrors.h"

#include <algorithm>
#include <cstring>

// The three results lie in the parameter area of the reply header, which a successful Exchange
// guarantees has arrived in full. The members are set only after that, so a failed call keeps the
// results of an earlier one.
int32_t CUSBInterface::Identify(uint32_t* machineType, uint32_t* softwareVersion,
                                uint32_t* isBootCode)
{
    PrepareRequest(kCmdIdentify);
    if (!Exchange())
    {
        return -1;
    }
    m_MachineType = LoadLe32(m_RxBuffer + kIdentifyMachineTypeOffset);
    m_SoftwareVersion = LoadLe32(m_RxBuffer + kIdentifyVersionOffset);
    m_IsBootCode = LoadLe32(m_RxBuffer + kIdentifyBootFlagOffset);
    if (m_MachineType == 2)
    {
        m_MaxDataBytes = kType2MaxDataBytes;
    }
    if (machineType != nullptr)
    {
        *machineType = m_MachineType;
    }
    if (softwareVersion != nullptr)
    {
        *softwareVersion = m_SoftwareVersion;
    }
    if (isBootCode != nullptr)
    {
        *isBootCode = m_IsBootCode;
    }
    return 0;
}

int32_t CUSBInterface::SendCommand3()
{
    PrepareRequest(kCmdCommand3);
    return Exchange() ? 0 : -1;
}

int32_t CUSBInterface::SendCommand4(uint32_t* answer, uint32_t first, uint32_t second)
{
    PrepareRequest(kCmdCommand4);
    // The values go in after PrepareRequest, which zeroes the parameter area and would wipe them
    // if it came later.
    StoreLe32(m_TxBuffer + kCommand4FirstOffset, first);
    StoreLe32(m_TxBuffer + kCommand4SecondOffset, second);
    if (!Exchange())
    {
        return -1;
    }
    if (answer != nullptr)
    {
        *answer = LoadLe32(m_RxBuffer + kCommand4AnswerOffset);
    }
    return 0;
}

uint32_t CUSBInterface::WriteMemory(uint32_t address, uint32_t count, const uint8_t* data,
                                    uint16_t selector, uint16_t option1)
{
    if (count > std::min(m_MaxDataBytes, PACKET_DATA_CAPACITY) || (count != 0 && data == nullptr))
    {
        m_LastError = kLinkInvalidParameter;
        return 0;
    }
    PrepareRequest(kCmdMemory);
    StoreLe32(m_TxBuffer + kDataLengthOffset, count);
    StoreLe32(m_TxBuffer + kMemoryAddressOffset, address);
    StoreLe32(m_TxBuffer + kMemoryLengthOffset, count);
    StoreLe16(m_TxBuffer + kMemoryOption1Offset, option1);
    StoreLe16(m_TxBuffer + kMemoryOption2Offset, kMemoryOption2);
    StoreLe16(m_TxBuffer + kMemorySelectorOffset, selector);
    StoreLe16(m_TxBuffer + kMemoryModeOffset,
              address == kMemoryPreWriteAddress ? kMemoryModePreWrite : kMemoryModeWrite);
    if (count != 0)
    {
        std::memcpy(m_TxBuffer + PACKET_HEADER_SIZE, data, count);
    }
    if (!Exchange())
    {
        return 0;
    }
    const uint32_t written = LoadLe32(m_RxBuffer + kMemoryWrittenOffset);
    if (written == 0)
    {
        m_LastError = kLinkRefused; // it answered, but stored nothing
    }
    return written;
}

uint32_t CUSBInterface::ReadMemory(uint32_t address, uint32_t count, uint8_t* dest,
                                   uint16_t selector)
{
    if (dest == nullptr)
    {
        return 0;
    }
    const uint32_t perPacket = std::min(m_MaxDataBytes, PACKET_DATA_CAPACITY);
    uint32_t total = 0;
    uint32_t remaining = count;
    uint32_t failures = 0;
    while (remaining != 0)
    {
        const uint32_t asked = std::min(remaining, perPacket);
        PrepareRequest(kCmdMemory);
        StoreLe32(m_TxBuffer + kMemoryAddressOffset, address);
        StoreLe32(m_TxBuffer + kMemoryLengthOffset, asked);
        StoreLe16(m_TxBuffer + kMemoryOption1Offset, kMemoryReadOption1);
        StoreLe16(m_TxBuffer + kMemoryOption2Offset, kMemoryOption2);
        StoreLe16(m_TxBuffer + kMemorySelectorOffset, selector);
        StoreLe16(m_TxBuffer + kMemoryModeOffset, kMemoryModeRead);

        // The reply must neither declare more than was asked for nor more than arrived.
        const bool ok = Exchange() && LoadLe32(m_RxBuffer + kDataLengthOffset) <= asked &&
                        ReceivedDataBytes() == LoadLe32(m_RxBuffer + kDataLengthOffset);
        if (!ok)
        {
            if (m_LastError == kLinkOk)
            {
                m_LastError = kLinkRefused; // a reply that does not fit what was asked
            }
            if (++failures > kExchangeRepeats || UnitSilentOrGone())
            {
                return total;
            }
            continue;
        }
        failures = 0;

        const uint32_t n = LoadLe32(m_RxBuffer + kDataLengthOffset);
        if (n == 0)
        {
            return total;
        }
        std::memcpy(dest + total, m_RxBuffer + PACKET_HEADER_SIZE, n);
        total += n;
        address += n;
        remaining -= n;
    }
    return total;
}

bool CUSBInterface::FindFileInfo(uint32_t id, uint8_t* entry)
{
    uint32_t totalEntries = 0xFFFFFFFF; // not known yet
    uint32_t next = 0;
    uint32_t failures = 0;
    while (next < totalEntries)
    {
        PrepareRequest(kCmdFileInfo);
        StoreLe32(m_TxBuffer + kFileInfoFirstIndexOffset, next);
        if (!Exchange())
        {
            if (++failures > kExchangeRepeats || UnitSilentOrGone())
            {
                return false;
            }
            continue;
        }
        failures = 0;

        totalEntries = LoadLe32(m_RxBuffer + kFileInfoTotalOffset);
        const uint32_t count = LoadLe32(m_RxBuffer + kFileInfoCountOffset);
        if (count == 0)
        {
            return false;
        }

        // Entries beyond the bytes that arrived are not looked at, whatever count says.
        const uint32_t arrived = m_RxCount - PACKET_HEADER_SIZE;
        const uint32_t present = std::min(count, arrived / kFileInfoEntrySize);
        for (uint32_t i = 0; i < present; ++i)
        {
            const uint8_t* candidate = m_RxBuffer + PACKET_HEADER_SIZE + i * kFileInfoEntrySize;
            if (LoadLe32(candidate) == id)
            {
                if (entry != nullptr)
                {
                    std::memcpy(entry, candidate, kFileInfoEntrySize);
                }
                return true;
            }
        }

        if (count > 0xFFFFFFFF - next)
        {
            return false; // the next index would wrap round to pages already seen
        }
        next += count;
    }
    return false;
}
