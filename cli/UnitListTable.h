// lumo-update --list as a table: a header, then one row per unit as soon as it has answered (or
// failed to): its path, serial number, type, version, and "ready" or why not. The columns are
// chosen when the units have been listed, before any has answered, from what is known then (the
// paths and serial numbers) and the widest type and version there are. Fitted to a terminal's
// width, the units' shared folder is dropped from their paths (said on a line above the header)
// when whole paths do not fit, and the serial number, the type and why are cut with "…".
#pragma once

#include "DeviceEnumerator.h"
#include "PresentUnits.h"

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class CUnitListTable
{
public:
    // width: the terminal's columns, 0 for whole rows (piped output, --wide).
    CUnitListTable(std::FILE* out, std::size_t width) : m_out(out), m_width(width) {}

    // The units listed, in list order: chooses the columns and prints the header (nothing when
    // there is no unit).
    void Listed(const std::vector<PresentDevice>& devices);
    // Prints the row of one unit.
    void Row(const PresentUnit& unit);

private:
    std::FILE* m_out;
    std::size_t m_width;
    std::vector<std::size_t> m_widths;
    std::map<std::string, std::string> m_names;   // path -> as shown
    std::map<std::string, std::string> m_serials; // path -> serial number, as shown
};

// Offers inner's units, and hands each list it gives to table first.
class CListedToTable final : public IDeviceEnumerator
{
public:
    CListedToTable(IDeviceEnumerator& inner, CUnitListTable& table) : m_inner(inner), m_table(table)
    {
    }

    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override;
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override
    {
        return m_inner.OpenPath(path, error, reason);
    }
    std::unique_ptr<IDeviceChannel> OpenPathBy(const std::string& path,
                                               ChannelClock::time_point until, uint32_t& error,
                                               std::string& reason) override
    {
        return m_inner.OpenPathBy(path, until, error, reason);
    }

private:
    IDeviceEnumerator& m_inner;
    CUnitListTable& m_table;
};
