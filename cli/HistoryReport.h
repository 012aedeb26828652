// The attempts of the history as lumo-update --history prints them: a table for people, JSON
// or CSV for scripts. Records come newest first and keep their order.
#pragma once

#include "AttemptRecord.h"

#include <string>
#include <vector>

// Columns: started (UTC), unit, front end, type, before, written, result, bytes, time, text.
// An attempt without an end shows "unfinished" as its result.
std::string HistoryTableText(const std::vector<AttemptRecord>& records);

// An array of objects, one per attempt, with every field of the record (null where unknown).
std::string HistoryJson(const std::vector<AttemptRecord>& records);

// A header line and one line per attempt, the same fields as the JSON; fields holding a comma,
// a quote or a line break are quoted, with quotes doubled. Lines end in CR LF.
std::string HistoryCsv(const std::vector<AttemptRecord>& records);
