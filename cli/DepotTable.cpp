/*
 * Turns the rows that a run over several units collects into the closing table and the exit
 * status. The table is laid out with full unit paths first, and only when that is wider than the
 * terminal is it laid out again with shortened names and cut columns. The functions keep no state.
 */
#include "DepotTable.h"

#include "FormatText.h"
#include "MachineCatalogue.h"
#include "TextFit.h"
#include "TextTable.h"
#include "UnitNames.h"

#include <cstdint>

std::string TypeText(const std::optional<uint32_t>& machineType)
{
    if (!machineType)
    {
        return "-";
    }
    return FormatText("%s (%u)", MachineName(*machineType), *machineType);
}

std::string VersionBeforeText(const std::optional<uint32_t>& version, bool bootCode)
{
    if (!version)
    {
        return "-";
    }
    return VersionText(*version) + (bootCode ? " boot" : "");
}

std::string RowTypeText(const DepotRow& row)
{
    return TypeText(row.machineType);
}

std::string RowVersionText(const DepotRow& row)
{
    // versionBefore is a plain word that starts at 0, so machineType decides whether the unit
    // reported one; an unidentified unit shows "-", not a version made from 0.
    return VersionBeforeText(
        row.machineType ? std::optional<uint32_t>(row.versionBefore) : std::nullopt, row.bootCode);
}

std::string DepotTableText(const std::vector<DepotRow>& rows, std::size_t width)
{
    std::vector<std::string> paths;
    for (const DepotRow& row : rows)
    {
        paths.push_back(row.unit);
    }
    // Called with the full or the shortened names; units[i] must belong to rows[i], so both lists
    // keep the order of rows.
    auto table = [&rows](const std::vector<std::string>& units)
    {
        std::vector<std::vector<std::string>> cells;
        cells.push_back({"unit", "type", "before", "result", "text", "time"});
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const DepotRow& row = rows[i];
            cells.push_back({units[i], RowTypeText(row), RowVersionText(row),
                             std::to_string(row.result), row.text,
                             FormatText("%.1f s", row.seconds)});
        }
        return cells;
    };
    const std::string whole = AlignedTable(table(paths));
    // Width 0 means no limit.
    if (width == 0 || WidestLine(whole) <= width)
    {
        return whole;
    }
    // The type and the text may be cut; the rest says too little once cut.
    const std::vector<std::size_t> least = {SIZE_MAX, 8, SIZE_MAX, SIZE_MAX, 16, SIZE_MAX};
    const ShortUnitNames names = ShortenUnitPaths(paths);
    std::string text = names.folder.empty() ? "" : UnitFolderLine(names.folder, width) + "\n";
    return text + FittedTable(table(names.names), least, width);
}

// Results 0, 5, 3 give 5; no rows give 0, so a caller that wants another status for no units must
// choose it before.
int DepotExitStatus(const std::vector<DepotRow>& rows)
{
    for (const DepotRow& row : rows)
    {
        if (row.result != 0)
        {
            return row.result;
        }
    }
    return 0;
}
