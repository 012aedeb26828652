#include "UnitListTable.h"

#include "DepotTable.h"
#include "LinkErrors.h"
#include "MachineCatalogue.h"
#include "PrintableText.h"
#include "TextFit.h"
#include "TextTable.h"
#include "UnitNames.h"

#include <algorithm>
#include <cstdint>

namespace
{

// The widest version a unit can report: "FF.FF boot".
constexpr std::size_t kVersionWidth = 10;
// What the last column is given room for when whole rows fit.
constexpr std::size_t kStateWidth = 40;
const std::vector<std::string> kHeader = {"unit", "serial", "type", "version", "state"};

std::size_t WidestType()
{
    std::size_t widest = 0;
    for (uint32_t type = 0; type <= kMachineTypeCount; ++type)
    {
        widest = std::max(widest, DisplayWidth(TypeText(type)));
    }
    return widest;
}

std::string StateText(const PresentUnit& unit)
{
    switch (unit.state)
    {
    case PresentUnit::State::Identified:
        return "ready";
    case PresentUnit::State::CannotOpen:
        return "cannot open: " + PrintableText(unit.reason);
    case PresentUnit::State::NoAnswer:
        break;
    }
    return PrintableText(NoAnswerText(unit));
}

} // namespace

void CUnitListTable::Listed(const std::vector<PresentDevice>& devices)
{
    if (devices.empty())
    {
        return;
    }
    std::vector<std::string> paths;
    std::size_t pathWidth = DisplayWidth(kHeader[0]);
    std::size_t serialWidth = DisplayWidth(kHeader[1]);
    for (const PresentDevice& device : devices)
    {
        paths.push_back(PrintableText(device.path));
        pathWidth = std::max(pathWidth, DisplayWidth(paths.back()));
        const std::string serial = device.serial.empty() ? "-" : PrintableText(device.serial);
        m_serials[device.path] = serial;
        serialWidth = std::max(serialWidth, DisplayWidth(serial));
    }
    std::vector<std::size_t> natural = {pathWidth, serialWidth, WidestType(), kVersionWidth,
                                        kStateWidth};
    std::string folderLine;
    std::vector<std::string> names = paths;
    if (m_width != 0)
    {
        std::size_t whole = 4 * 2;
        for (const std::size_t w : natural)
        {
            whole += w;
        }
        if (whole > m_width)
        {
            const ShortUnitNames shortened = ShortenUnitPaths(paths);
            names = shortened.names;
            if (!shortened.folder.empty())
            {
                folderLine = UnitFolderLine(shortened.folder, m_width);
            }
            natural[0] = DisplayWidth(kHeader[0]);
            for (const std::string& name : names)
            {
                natural[0] = std::max(natural[0], DisplayWidth(name));
            }
        }
        // Paths and versions are never cut; the state keeps at least a few words.
        m_widths = FitWidths(natural, {SIZE_MAX, 3, 4, SIZE_MAX, 8}, m_width);
        std::size_t used = 4 * 2;
        for (std::size_t c = 0; c + 1 < m_widths.size(); ++c)
        {
            used += m_widths[c];
        }
        m_widths.back() = m_width > used ? m_width - used : 1;
    }
    else
    {
        m_widths = natural;
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        m_names[devices[i].path] = names[i];
    }
    if (!folderLine.empty())
    {
        std::fprintf(m_out, "%s\n", folderLine.c_str());
    }
    std::fprintf(m_out, "%s\n", TableLine(kHeader, m_widths, m_width != 0).c_str());
    std::fflush(m_out);
}

void CUnitListTable::Row(const PresentUnit& unit)
{
    const bool identified = unit.state == PresentUnit::State::Identified;
    const auto name = m_names.find(unit.path);
    const auto serial = m_serials.find(unit.path);
    const std::vector<std::string> cells = {
        name != m_names.end() ? name->second : PrintableText(unit.path),
        serial != m_serials.end() ? serial->second : "-",
        identified ? TypeText(unit.machineType) : "-",
        VersionBeforeText(identified ? std::optional<uint32_t>(unit.softwareVersion) : std::nullopt,
                          unit.bootCode),
        StateText(unit)};
    std::fprintf(m_out, "%s\n", TableLine(cells, m_widths, m_width != 0).c_str());
    std::fflush(m_out);
}

uint32_t CListedToTable::List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                              std::string& reason)
{
    const uint32_t error = m_inner.List(guid, devices, reason);
    if (error == kLinkOk)
    {
        m_table.Listed(devices);
    }
    return error;
}
