// The line's report: attempt records go in one at a time, in any order, and one self-contained
// HTML page comes out (styles and SVG charts inside it, no script, nothing fetched), answering
// how many units were updated, how the yield goes over time, what fails most, how each station
// does and what happened to each unit.
//
// Memory stays bounded whatever the number of attempts: counts per period, per cause and per
// station, a duration histogram per station, the most recent failures and the attempts of the
// most recent units are capped (LineReportLimits), and each unit the period saw costs one
// small fixed-size tally (its first and last attempt), which the unit counts and yields need.
// The per-unit part is complete for records given newest first (as the history reads them);
// given in another order it may leave out a unit's earlier attempts, and says how many.
#pragma once

#include "AttemptRecord.h"
#include "DurationHistogram.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

struct LineReportLimits
{
    std::size_t recentFailures = 50;  // rows of the most recent failures
    std::size_t units = 100;          // units in the per-unit part, the most recent first
    std::size_t attemptsPerUnit = 25; // attempts shown per unit, the most recent ones
    std::size_t causes = 400;         // distinct causes told apart; more share "other texts"
    std::size_t stations = 200;       // stations told apart; more share "other stations"
    std::size_t causesShown = 15;     // bars of the failure chart; the rest in one bar
};

// What the page says about where its records come from.
struct LineReportScope
{
    std::string source; // "the local history (/home/…/history.sqlite3)", "the line's server"
    std::string since;  // the --since time stamp, or empty
    std::string unit;   // the --unit filter, or empty
    std::string madeAt; // when the report was made (UTC time stamp)
};

class CLineReport
{
public:
    explicit CLineReport(LineReportScope scope, LineReportLimits limits = {});
    ~CLineReport();
    CLineReport(const CLineReport&) = delete;
    CLineReport& operator=(const CLineReport&) = delete;

    void Add(const AttemptRecord& record);

    std::uint64_t Attempts() const { return m_totals.attempts; }

    // The page, whole. An empty period gives a page that says so.
    void WriteHtml(std::ostream& out) const;

    struct Totals
    {
        std::uint64_t attempts = 0;
        std::uint64_t updated = 0;     // result 0
        std::uint64_t failed = 0;      // results 1-4, and any other non-zero code
        std::uint64_t refused = 0;     // result 5
        std::uint64_t interrupted = 0; // result 6
        std::uint64_t unfinished = 0;  // no result: still running, or killed
        std::uint64_t withoutUnit = 0; // no unit was found
    };

private:
    struct UnitTally
    {
        std::int64_t firstMs = 0;
        std::int64_t lastMs = 0;
        std::uint32_t attempts = 0;
        std::uint32_t firstStation = 0;
        bool firstOk = false;
        bool lastOk = false;
    };
    struct Station
    {
        std::string name;
        std::uint64_t attempts = 0;
        std::uint64_t updated = 0;
        std::unique_ptr<CDurationHistogram> durations = std::make_unique<CDurationHistogram>();
    };
    struct Row
    {
        std::int64_t ms = 0;
        std::string attemptId; // orders attempts that started at the same time
        std::string startedAt;
        std::string host;
        std::string unit; // the unit's name as the page shows it
        std::optional<std::int32_t> resultCode;
        std::string text;
        std::uint64_t bytesWritten = 0;
        std::optional<std::uint64_t> durationMs;
        std::optional<std::uint32_t> versionBefore;
        std::optional<std::uint32_t> versionWritten;
        std::string frontEnd;

        // Newest first; attempts that started at the same time by attempt id.
        static bool Newer(const Row& a, const Row& b)
        {
            return a.ms != b.ms ? a.ms > b.ms : a.attemptId > b.attemptId;
        }
    };
    struct UnitDetail
    {
        std::string name; // as the page shows it, from the latest attempt
        std::int64_t lastMs = 0;
        std::vector<Row> rows;
    };
    struct Bucket
    {
        std::uint64_t attempts = 0;
        std::uint64_t firstUnits = 0;
        std::uint64_t firstOk = 0;
        std::uint64_t lastUnits = 0;
        std::uint64_t lastOk = 0;
    };

    std::uint32_t StationIndex(const std::string& host);
    // A failure's cause: its result code (none: unfinished) and its text on one line.
    void CountCause(std::optional<std::int32_t> resultCode, std::string text);
    static void KeepNewest(std::vector<Row>& rows, const Row& row, std::size_t limit,
                           std::size_t slack);
    void KeepFailure(const Row& row);
    void KeepUnitRow(const std::string& key, const Row& row);

    void WriteEmpty(std::ostream& out) const;
    void WriteTotals(std::ostream& out, std::size_t units, std::uint64_t firstOk,
                     std::uint64_t lastOk) const;
    void WriteYield(std::ostream& out) const;
    void WriteCauses(std::ostream& out) const;
    void WriteStations(std::ostream& out) const;
    void WriteRecentFailures(std::ostream& out) const;
    void WriteUnits(std::ostream& out) const;

    LineReportScope m_scope;
    LineReportLimits m_limits;
    Totals m_totals;
    std::int64_t m_firstMs = 0; // the earliest and latest start with a readable time stamp
    std::int64_t m_lastMs = 0;
    bool m_anyTime = false;
    std::unordered_map<std::uint64_t, UnitTally> m_units; // by a hash of the unit's identity
    std::vector<Station> m_stations;
    std::unordered_map<std::string, std::uint32_t> m_stationIndex;
    std::map<std::int64_t, std::uint64_t> m_attemptsPerHour; // dropped past two days
    std::map<std::int64_t, std::uint64_t> m_attemptsPerDay;
    bool m_hoursKept = true;
    std::map<std::pair<std::int32_t, std::string>, std::uint64_t> m_causes;
    std::vector<Row> m_failures;
    std::unordered_map<std::string, UnitDetail> m_details; // by UnitKey (LineReport.cpp)
};
