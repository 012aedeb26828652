/*
 * Reads a written payload back through the link and compares it packet by packet, ending at the
 * first packet that differs or comes back short. An empty difference in the result means that all
 * bytes matched. The flag beside it turns false only when a short answer comes with a link error
 * that means a silent or departed unit.
 */
#include "PayloadVerify.h"

#include "FormatText.h"
#include "LinkErrors.h"
#include "PacketHeader.h"

#include <algorithm>
#include <vector>

ReadBack ReadBackDifference(CUSBInterface& link, std::span<const uint8_t> expected,
                            uint32_t address, const char* what,
                            const std::function<void()>& answered)
{
    const uint32_t perPacket = std::min(link.m_MaxDataBytes, PACKET_DATA_CAPACITY);
    // With a limit of 0, asked would stay 0 and the loop would never advance. An empty payload
    // skips the loop and counts as equal.
    if (perPacket == 0 && !expected.empty())
    {
        return {FormatText(kTextReadBackShort, what, address, 0U, 0U)};
    }
    std::vector<uint8_t> got(perPacket);
    const auto size = static_cast<uint32_t>(expected.size());
    for (uint32_t pos = 0; pos < size;)
    {
        const uint32_t asked = std::min(size - pos, perPacket);
        const uint32_t returned =
            link.ReadMemory(address + pos, asked, got.data(), kReadBackSelector);
        // Compare what came back first: a difference inside a short answer is the better clue.
        const auto mismatch =
            std::mismatch(got.begin(), got.begin() + returned, expected.begin() + pos);
        if (mismatch.first != got.begin() + returned)
        {
            // With perPacket 32, a difference in the third byte of the second packet gives pos 32
            // and offset 2, so address + 34 is reported.
            const auto offset = static_cast<uint32_t>(mismatch.first - got.begin());
            return {FormatText(kTextReadBackDiffers, what, address + pos + offset,
                               static_cast<unsigned>(*mismatch.second),
                               static_cast<unsigned>(*mismatch.first))};
        }
        if (returned != asked)
        {
            const uint32_t why = link.LastError();
            if (IsSilentOrGone(why))
            {
                // A silent unit is not one whose memory differs: the rest is simply unknown.
                return {FormatText(kTextReadBackSilent, what, address + pos + returned), false};
            }
            return {
                FormatText(kTextReadBackShort, what, address + pos + returned, returned, asked)};
        }
        pos += asked;
        // Reached only after a full packet that matched; the packet that ends a failed read-back
        // makes no call.
        if (answered)
        {
            answered();
        }
    }
    return {};
}
