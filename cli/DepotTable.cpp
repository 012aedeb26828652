#include "DepotTable.h"

#include "FormatText.h"
#include "MachineCatalogue.h"
#include "TextTable.h"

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
    return VersionBeforeText(
        row.machineType ? std::optional<uint32_t>(row.versionBefore) : std::nullopt, row.bootCode);
}

std::string DepotTableText(const std::vector<DepotRow>& rows)
{
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"unit", "type", "before", "result", "text", "time"});
    for (const DepotRow& row : rows)
    {
        cells.push_back({row.unit, RowTypeText(row), RowVersionText(row),
                         std::to_string(row.result), row.text, FormatText("%.1f s", row.seconds)});
    }
    return AlignedTable(cells);
}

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
