/*
 * Renders the parsed place of a USB path as text, with a dot before each port but the first; a
 * path that does not parse gives nothing.
 */
#include "UnitPlace.h"

#include "libusb/UsbPath.h"

std::optional<UsbPlaceText> UsbPlaceOfPath(const std::string& path)
{
    UsbPlace place;
    if (!ParseUsbPath(path, place))
    {
        return std::nullopt;
    }
    UsbPlaceText text;
    text.bus = place.bus;
    for (size_t i = 0; i < place.ports.size(); ++i)
    {
        if (i != 0)
        {
            text.ports.push_back('.');
        }
        text.ports += std::to_string(place.ports[i]);
    }
    return text;
}
