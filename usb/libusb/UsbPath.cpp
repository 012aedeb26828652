/*
 * Turns a UsbPlace into its text form and back. The parser walks the text with one position, which
 * ReadNumber and Expect advance only on success, and fills a local object, so a failed parse
 * leaves the caller's place unchanged.
 */
#include "UsbPath.h"

#include <charconv>

namespace
{

constexpr char kPrefix[] = "usb:";
constexpr size_t kMaxPorts = 7; // the USB hub depth limit

// from_chars skips no blanks and takes no sign here, so the number must start with a digit at pos.
// 256 converts but fails the range check, and pos then stays where it was.
bool ReadNumber(const std::string& text, size_t& pos, uint8_t& value)
{
    unsigned number = 0;
    const char* first = text.data() + pos;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    if (error != std::errc() || end == first || number > 255)
    {
        return false;
    }
    pos += static_cast<size_t>(end - first);
    value = static_cast<uint8_t>(number);
    return true;
}

bool Expect(const std::string& text, size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c)
    {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::string FormatUsbPath(const UsbPlace& place)
{
    std::string text = kPrefix;
    text.append(std::to_string(place.bus));
    for (size_t i = 0; i < place.ports.size(); ++i)
    {
        text.push_back(i == 0 ? '-' : '.');
        text.append(std::to_string(place.ports[i]));
    }
    text.push_back(':');
    text.append(std::to_string(place.configuration));
    text.push_back('.');
    text.append(std::to_string(place.interfaceNumber));
    return text;
}

bool ParseUsbPath(const std::string& path, UsbPlace& place)
{
    if (path.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
    {
        return false;
    }
    UsbPlace parsed;
    size_t pos = sizeof kPrefix - 1;
    if (!ReadNumber(path, pos, parsed.bus) || !Expect(path, pos, '-'))
    {
        return false;
    }
    do
    {
        uint8_t port = 0;
        // The count is checked before reading, so an eighth port is refused. In "usb:1-4.2:1.0"
        // the loop takes 4 and 2 and ends at the colon.
        if (parsed.ports.size() == kMaxPorts || !ReadNumber(path, pos, port))
        {
            return false;
        }
        parsed.ports.push_back(port);
    } while (Expect(path, pos, '.'));
    if (!Expect(path, pos, ':') || !ReadNumber(path, pos, parsed.configuration) ||
        !Expect(path, pos, '.') || !ReadNumber(path, pos, parsed.interfaceNumber) ||
        pos != path.size())
    {
        return false;
    }
    place = std::move(parsed);
    return true;
}
