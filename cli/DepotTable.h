// The result of every unit of a run over several units, and the table printed at its end:
// unit, type, version before, result code, text, time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DepotRow
{
    std::string unit;                    // the unit's path
    std::optional<uint32_t> machineType; // what Identify said, when it answered
    uint32_t versionBefore = 0;          // the version word it reported
    bool bootCode = false;
    int32_t result = -1; // the attempt's result code
    std::string text;    // the text that ended the attempt, on one line
    double seconds = 0;  // how long the attempt took
    // As the history records the attempt, so that a row joins its record: the attempt's id (a
    // station gives it before the attempt starts), the unit's serial number, the version written
    // (on success), the payload bytes the unit confirmed, and whether every payload was read back.
    std::string attemptId{};
    std::string serial{};
    std::optional<uint32_t> versionWritten{};
    uint64_t bytesWritten = 0;
    bool verified = false;
};

// "Vantor Plus Display (2)", or "-" for none.
std::string TypeText(const std::optional<uint32_t>& machineType);
// "7.11", "7.11 boot", or "-" for none.
std::string VersionBeforeText(const std::optional<uint32_t>& version, bool bootCode);

// "Vantor Plus Display (2)", or "-" when the unit was not identified.
std::string RowTypeText(const DepotRow& row);
// "7.11", "7.11 boot", or "-".
std::string RowVersionText(const DepotRow& row);

// The table with a header line, columns aligned, one line per row.
std::string DepotTableText(const std::vector<DepotRow>& rows);

// 0 when every row has result 0, else the result of the first row that failed.
int DepotExitStatus(const std::vector<DepotRow>& rows);
