/*
 * Turns the rows of a run into the final table and the exit status. DepotTableText builds all
 * cells as text first, then measures the columns and only then writes, because one long cell
 * widens its column for every line, the header included.
 */
#include "DepotTable.h"

#include "FormatText.h"
#include "MachineCatalogue.h"

#include <algorithm>
#include <array>

std::string RowTypeText(const DepotRow& row)
{
    if (!row.machineType)
    {
        return "-";
    }
    return FormatText("%s (%u)", MachineName(*row.machineType), *row.machineType);
}

std::string RowVersionText(const DepotRow& row)
{
    // versionBefore is 0 until the unit is identified, so machineType decides whether there is a
    // version to show.
    if (!row.machineType)
    {
        return "-";
    }
    return VersionText(row.versionBefore) + (row.bootCode ? " boot" : "");
}

std::string DepotTableText(const std::vector<DepotRow>& rows)
{
    constexpr std::size_t kColumns = 6;
    std::vector<std::array<std::string, kColumns>> cells;
    cells.push_back({"unit", "type", "before", "result", "text", "time"});
    for (const DepotRow& row : rows)
    {
        cells.push_back({row.unit, RowTypeText(row), RowVersionText(row),
                         std::to_string(row.result), row.text, FormatText("%.1f s", row.seconds)});
    }
    std::array<std::size_t, kColumns> widths{};
    for (const auto& line : cells)
    {
        for (std::size_t c = 0; c < kColumns; ++c)
        {
            widths[c] = std::max(widths[c], line[c].size());
        }
    }
    std::string text;
    for (const auto& line : cells)
    {
        std::string out;
        for (std::size_t c = 0; c < kColumns; ++c)
        {
            out += line[c];
            if (c + 1 < kColumns)
            {
                // Pads to the column's width plus two: in a column 6 wide, "unit" gets 4 blanks.
                // The last column gets none, so it adds no trailing blanks.
                out.append(widths[c] - line[c].size() + 2, ' ');
            }
        }
        text += out + "\n";
    }
    return text;
}

int DepotExitStatus(const std::vector<DepotRow>& rows)
{
    for (const DepotRow& row : rows)
    {
        // Goes by list order, not by time: results 0, 5, 3 return 5.
        if (row.result != 0)
        {
            return row.result;
        }
    }
    return 0;
}
