#include "UnitSelector.h"

#include "UnitPlace.h"

#include <algorithm>
#include <cctype>

namespace
{

// "1-4.2": a bus number, a dash, and port numbers separated by dots.
bool IsPortChain(const std::string& text)
{
    const size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == text.size())
    {
        return false;
    }
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const std::string bus = text.substr(0, dash);
    const std::string ports = text.substr(dash + 1);
    return std::all_of(bus.begin(), bus.end(), digit) && digit(ports.front()) &&
           digit(ports.back()) && ports.find("..") == std::string::npos &&
           std::all_of(ports.begin(), ports.end(), [&](char c) { return digit(c) || c == '.'; });
}

} // namespace

std::optional<UnitSelector> ParseUnitSelector(const std::string& text, std::string& error)
{
    UnitSelector selector;
    selector.given = text;
    const std::string serialPrefix = kSerialPrefix;
    if (text.compare(0, serialPrefix.size(), serialPrefix) == 0)
    {
        selector.kind = UnitSelector::Kind::Serial;
        selector.text = text.substr(serialPrefix.size());
        if (selector.text.empty())
        {
            error = "'" + text + "' names no serial number (serial:SN, as --list shows it)";
            return std::nullopt;
        }
        return selector;
    }
    const std::string chain = text.compare(0, 4, "usb:") == 0 ? text.substr(4) : text;
    if (IsPortChain(chain))
    {
        selector.kind = UnitSelector::Kind::UsbPorts;
        selector.text = chain;
        return selector;
    }
    if (text.empty())
    {
        error = "an empty name of a unit (give a path, a port chain or serial:SN)";
        return std::nullopt;
    }
    selector.text = text.front() == '/' ? "sim:" + text : text;
    return selector;
}

bool SelectorMatches(const UnitSelector& selector, const PresentDevice& device)
{
    switch (selector.kind)
    {
    case UnitSelector::Kind::Serial:
        return !device.serial.empty() && device.serial == selector.text;
    case UnitSelector::Kind::UsbPorts:
    {
        const auto place = UsbPlaceOfPath(device.path);
        return place && std::to_string(place->bus) + "-" + place->ports == selector.text;
    }
    case UnitSelector::Kind::Path:
        break;
    }
    return device.path == selector.text;
}

bool AnySelectorMatches(const std::vector<UnitSelector>& selectors, const PresentDevice& device)
{
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const UnitSelector& selector)
                       { return SelectorMatches(selector, device); });
}
