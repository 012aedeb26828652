// Which attempts a reading of the history asks for, how they come back (one at a time, newest
// first, so that no reader holds them all), and the texts that --since, --unit and --result take.
#pragma once

#include "AttemptRecord.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// How HistoryFilter::unit names a unit.
enum class HistoryUnitMatch
{
    Path,         // the attempts made at that path (a port chain or a socket path)
    Serial,       // the attempts on the unit with that serial number, at whatever path
    SerialOrPath, // by serial number when some attempt holds it as one, else by path
};

// Which outcomes a reading keeps.
enum class HistoryOutcome
{
    Any,
    Updated,    // result 0
    Failed,     // finished, neither updated nor refused (results 1-4 and 6)
    Refused,    // result 5: the unit was not written on purpose
    Unfinished, // no result: running, or the program was killed
    Code,       // the result HistoryFilter::resultCode
};

struct HistoryFilter
{
    std::string since; // a stored time stamp (AttemptRecord.h); attempts started then or later
    std::string unit;  // see unitMatch; empty: every unit
    HistoryUnitMatch unitMatch = HistoryUnitMatch::Path;
    HistoryOutcome outcome = HistoryOutcome::Any;
    int resultCode = 0;    // with HistoryOutcome::Code
    std::size_t limit = 0; // the newest limit attempts that match; 0: all of them

    bool Unfiltered() const
    {
        return since.empty() && unit.empty() && outcome == HistoryOutcome::Any && limit == 0;
    }
};

// Called with each attempt that matches, newest first; the record is only valid during the
// call. Returning false stops the reading (it then still counts as read).
using HistoryRowFn = std::function<bool(const AttemptRecord&)>;

// A reader that gathers every record into records (emptied first), for readings of a few.
HistoryRowFn GatherInto(std::vector<AttemptRecord>& records);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", optionally ending in "Z"
// (a space may stand for the T), all UTC, into the stored form ("2026-12-16T15:39:04.000Z").
// Nothing for any other text or a date that does not exist.
std::optional<std::string> ParseHistoryDate(const std::string& text);

// --unit's value: "serial:SN" names a serial number, "path:PATH" a path, and any other text is
// tried as a serial number first, then as a path. False for an empty serial number or path.
bool ParseHistoryUnit(const std::string& text, HistoryFilter& filter);

// --result's value: "updated", "failed", "refused", "unfinished" or a result code (0-255).
bool ParseHistoryOutcome(const std::string& text, HistoryFilter& filter);

// For the stores: the SQL condition on result_code that the filter's outcome asks for ("1 = 1"
// for any); the same text in SQLite and PostgreSQL, with no parameter.
std::string OutcomeCondition(const HistoryFilter& filter);
