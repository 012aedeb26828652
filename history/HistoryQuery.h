// Which attempts a reading of the history asks for, and the date text that --since takes.
#pragma once

#include <optional>
#include <string>

struct HistoryFilter
{
    std::string since; // a stored time stamp (AttemptRecord.h); attempts started then or later
    std::string unit;  // a unit path; empty: every unit
};

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", optionally ending in "Z"
// (a space may stand for the T), all UTC, into the stored form ("2026-12-16T15:39:04.000Z").
// Nothing for any other text or a date that does not exist.
std::optional<std::string> ParseHistoryDate(const std::string& text);
