// The attempts of the history as lumo-update --history writes them, one record at a time as
// the store hands them over (nothing is gathered): a table for people (HistoryTable.h), JSON
// for scripts and CSV for spreadsheets. Records come newest first and keep their order.
#pragma once

#include "AttemptRecord.h"

#include <memory>
#include <string>
#include <vector>

class CHistoryWriter
{
public:
    virtual ~CHistoryWriter() = default;
    // Appends the text of one record (after the header, before the first).
    virtual void Row(const AttemptRecord& record, std::string& out) = 0;
    // Appends what ends the output (all of it when there was no record).
    virtual void End(std::string& out) = 0;
};

// A JSON array of objects, one per attempt on a line of its own, with every field of the
// record (null where unknown), the versions as their texts.
std::unique_ptr<CHistoryWriter> NewHistoryJsonWriter();

// The same bytes, through an object of the JSON library's for every record: slower, kept as
// the writer above is checked against.
std::unique_ptr<CHistoryWriter> NewHistoryJsonObjectWriter();

// A header line and one line per attempt, for a spreadsheet as much as for a script: times as
// "2026-12-16T15:39:04.123" in UTC (the header says so), which a spreadsheet reads as a date
// and time; versions and port chains as text cells that stay what they are ("7.10", not 7.1),
// each version beside its word in hexadecimal; outside texts that a spreadsheet would take for
// a formula (starting with =, +, -, @, a tab or a carriage return) led by an apostrophe. Fields
// holding a comma, a quote or a line break are quoted, with quotes doubled. Lines end in CR LF.
std::unique_ptr<CHistoryWriter> NewHistoryCsvWriter();

// All of a few records at once, through the writers above.
std::string HistoryJson(const std::vector<AttemptRecord>& records);
std::string HistoryCsv(const std::vector<AttemptRecord>& records);
std::string WriteAll(CHistoryWriter& writer, const std::vector<AttemptRecord>& records);
