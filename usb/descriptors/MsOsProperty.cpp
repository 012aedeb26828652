/*
 * Decodes the names and values of registry properties for both descriptor readers. One routine
 * cuts a NUL-ended string out of the UTF-16LE bytes and moves the position on; the name test uses
 * its first string, and the value reader repeats it until an empty string or the end.
 */
#include "MsOsProperty.h"

#include "ByteOrder.h"

#include <cctype>

namespace msos
{

namespace
{

// Decodes UTF-16LE code units from data at pos up to a NUL or the end; pos ends after the NUL.
std::string NextString(std::span<const uint8_t> data, size_t& pos)
{
    std::string text;
    while (pos + 2 <= data.size())
    {
        const uint16_t unit = LoadLe16(data.data() + pos);
        pos += 2;
        if (unit == 0)
        {
            return text;
        }
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    // Moving to the end drops an odd last byte and stops the caller's loop.
    pos = data.size();
    return text;
}

bool EqualsIgnoreCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
        {
            return false;
        }
    }
    // Both must end together, so a mere prefix of a property name does not match.
    return i == a.size() && b[i] == '\0';
}

} // namespace

bool IsInterfaceGuidName(std::span<const uint8_t> name)
{
    size_t pos = 0;
    const std::string text = NextString(name, pos);
    return EqualsIgnoreCase(text, kInterfaceGuidProperty) ||
           EqualsIgnoreCase(text, kInterfaceGuidsProperty);
}

void AppendUtf16Strings(std::span<const uint8_t> data, std::vector<std::string>& out)
{
    size_t pos = 0;
    while (pos + 2 <= data.size())
    {
        std::string text = NextString(data, pos);
        if (text.empty())
        {
            return;
        }
        out.push_back(std::move(text));
    }
}

} // namespace msos
