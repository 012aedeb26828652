/*
 * Converts interface class GUIDs between text and their four-field binary form, and compares two
 * of them. Parsing strips optional braces, checks the length and dash positions, then reads each
 * hex group at a fixed offset. That shape check must come first, because the digit reader does no
 * bounds checking of its own.
 */
#include "GuidText.h"

#include <cstdio>

namespace
{

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads digits hex digits at text[pos]; false when one is not a hex digit.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint32_t& value)
{
    // The caller guarantees that pos + digits lies within text. Up to 8 digits fit the 32-bit
    // value; a failed read leaves a partial number in it.
    value = 0;
    for (size_t i = 0; i < digits; ++i)
    {
        const int v = HexValue(text[pos + i]);
        if (v < 0)
        {
            return false;
        }
        // Each digit shifts the earlier ones up four bits: "4A60" goes 0x4, 0x4A, 0x4A6, 0x4A60.
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

} // namespace

bool ParseGuidText(std::string_view text, InterfaceGuid& guid)
{
    // 36 characters plus two braces make 38. A lone brace is not stripped, so the length check
    // below rejects it.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    {
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
    {
        return false;
    }
    // Filled separately and copied out only at the end, so a bad digit late in the text leaves
    // guid unchanged.
    InterfaceGuid parsed{};
    uint32_t value = 0;
    if (!ReadHex(text, 0, 8, value))
    {
        return false;
    }
    parsed.data1 = value;
    if (!ReadHex(text, 9, 4, value))
    {
        return false;
    }
    parsed.data2 = static_cast<uint16_t>(value);
    if (!ReadHex(text, 14, 4, value))
    {
        return false;
    }
    parsed.data3 = static_cast<uint16_t>(value);
    // The last eight bytes: two after the third dash, six after the fourth.
    static const size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < 8; ++i)
    {
        if (!ReadHex(text, kBytePos[i], 2, value))
        {
            return false;
        }
        parsed.data4[i] = static_cast<uint8_t>(value);
    }
    guid = parsed;
    return true;
}

std::string GuidToText(const InterfaceGuid& guid)
{
    // The text is 38 characters plus the NUL, 39 in all.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

bool SameGuid(const InterfaceGuid& a, const InterfaceGuid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
    {
        return false;
    }
    for (size_t i = 0; i < 8; ++i)
    {
        if (a.data4[i] != b.data4[i])
        {
            return false;
        }
    }
    return true;
}
