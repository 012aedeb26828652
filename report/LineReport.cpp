/*
 * Gathers attempt records into the counts and rows the page is later written from. Add takes each
 * record through the totals, the time counts, its station, the failures and last its unit, in a
 * single pass. Lists of rows and units may grow to a little over twice their limit before they are
 * cut back to the newest, unsorted. The page writers therefore sort and cut again.
 */
#include "LineReport.h"

#include "HtmlText.h"
#include "PrintableText.h"
#include "RecordTime.h"
#include "UpdateSequence.h"

#include <algorithm>
#include <functional>

namespace
{

constexpr std::int64_t kHoursSpan = 2 * kDayMs; // a shorter period is shown by the hour
constexpr std::size_t kTextLimit = 240;         // characters of a result text kept

std::string UnitName(const std::string& serial, const std::string& path)
{
    if (serial.empty())
    {
        return path.empty() ? std::string("(no unit found)") : path;
    }
    return path.empty() ? serial : serial + " (" + path + ")";
}

// The prefixes keep a serial number apart from a path with the same characters. An empty key means
// that the record names no unit.
std::string UnitKey(const AttemptRecord& record)
{
    if (!record.serial.empty())
    {
        return "serial:" + record.serial;
    }
    return record.unitPath.empty() ? std::string() : "path:" + record.unitPath;
}

} // namespace

CLineReport::CLineReport(LineReportScope scope, LineReportLimits limits)
    : m_scope(std::move(scope)), m_limits(limits)
{
}

CLineReport::~CLineReport() = default;

std::uint32_t CLineReport::StationIndex(const std::string& host)
{
    const std::string name = host.empty() ? std::string("(no host name)") : host;
    if (const auto found = m_stationIndex.find(name); found != m_stationIndex.end())
    {
        return found->second;
    }
    // Once the limit is reached, new names share one extra entry, so m_stations can hold
    // limits.stations + 1. Entries are never removed or reordered, which is why a unit's tally can
    // keep an index.
    if (m_stations.size() >= m_limits.stations)
    {
        const std::string other = "(other stations)";
        if (const auto found = m_stationIndex.find(other); found != m_stationIndex.end())
        {
            return found->second;
        }
        m_stations.push_back({other});
        return m_stationIndex[other] = static_cast<std::uint32_t>(m_stations.size() - 1);
    }
    m_stations.push_back({name});
    return m_stationIndex[name] = static_cast<std::uint32_t>(m_stations.size() - 1);
}

void CLineReport::CountCause(std::optional<std::int32_t> resultCode, std::string text)
{
    // -1 stands for no result, which the page tells by the sign. The empty text is the key that
    // takes a code's new causes once the map is full, so an unfinished attempt without text is
    // given one of its own.
    const std::int32_t code = resultCode.value_or(-1);
    if (!resultCode && text.empty())
    {
        text = "no end recorded (still running, or stopped before it ended)";
    }
    auto key = std::make_pair(code, std::move(text));
    if (const auto found = m_causes.find(key); found != m_causes.end())
    {
        ++found->second;
    }
    else if (m_causes.size() < m_limits.causes)
    {
        m_causes.emplace(std::move(key), 1);
    }
    else
    {
        ++m_causes[{code, std::string()}];
    }
}

// Adds row to rows, and once they are twice limit and slack more, keeps only the newest limit
// of them: the rows are trimmed now and then, not at every one.
void CLineReport::KeepNewest(std::vector<Row>& rows, const Row& row, std::size_t limit,
                             std::size_t slack)
{
    rows.push_back(row);
    // With limit 50 and slack 16 the cut comes at 116 rows and leaves 50, in no particular order.
    if (rows.size() >= 2 * limit + slack)
    {
        std::nth_element(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(limit),
                         rows.end(), Row::Newer);
        rows.resize(limit);
    }
}

void CLineReport::KeepFailure(const Row& row)
{
    KeepNewest(m_failures, row, m_limits.recentFailures, 16);
}

void CLineReport::KeepUnitRow(const std::string& key, const Row& row)
{
    auto [found, added] = m_details.try_emplace(key);
    UnitDetail& detail = found->second;
    // A new detail has lastMs 0 from its initializer, not from an attempt, so the first row sets
    // time and name whatever its own time is.
    if (added || row.ms > detail.lastMs)
    {
        detail.lastMs = row.ms;
        detail.name = row.unit;
    }
    KeepNewest(detail.rows, row, m_limits.attemptsPerUnit, 4);
    if (m_details.size() >= 2 * m_limits.units + 16)
    {
        std::vector<std::pair<std::int64_t, std::string>> order;
        order.reserve(m_details.size());
        for (const auto& [name, kept] : m_details)
        {
            order.emplace_back(kept.lastMs, name);
        }
        // Ties on lastMs go by key, as in WriteUnits, so that the trimming and the page agree on
        // which units come first.
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(m_limits.units),
                         order.end(), std::greater<>());
        for (std::size_t i = m_limits.units; i < order.size(); ++i)
        {
            m_details.erase(order[i].second);
        }
    }
}

void CLineReport::Add(const AttemptRecord& record)
{
    ++m_totals.attempts;
    const bool ok = record.resultCode == 0;
    if (!record.resultCode)
    {
        ++m_totals.unfinished;
    }
    else if (ok)
    {
        ++m_totals.updated;
    }
    else if (*record.resultCode == kUpdateRefused)
    {
        ++m_totals.refused;
    }
    else if (*record.resultCode == kUpdateInterrupted)
    {
        ++m_totals.interrupted;
    }
    else
    {
        ++m_totals.failed;
    }

    const std::int64_t ms = StampMs(record.startedAt);
    if (ms != kNoTime)
    {
        m_firstMs = m_anyTime ? std::min(m_firstMs, ms) : ms;
        m_lastMs = m_anyTime ? std::max(m_lastMs, ms) : ms;
        m_anyTime = true;
        ++m_attemptsPerDay[FloorDiv(ms, kDayMs)];
        // The span between first and last start only grows, so hours once dropped are not needed
        // again. The per-day counts run on regardless and serve the longer periods.
        if (m_hoursKept && m_lastMs - m_firstMs > kHoursSpan)
        {
            m_hoursKept = false;
            m_attemptsPerHour.clear();
        }
        if (m_hoursKept)
        {
            ++m_attemptsPerHour[FloorDiv(ms, kHourMs)];
        }
    }

    const std::uint32_t station = StationIndex(record.host);
    Station& counts = m_stations[station];
    ++counts.attempts;
    if (ok)
    {
        ++counts.updated;
        if (record.durationMs)
        {
            counts.durations->Add(*record.durationMs);
        }
    }

    Row row;
    row.ms = ms;
    row.attemptId = record.attemptId;
    row.startedAt = record.startedAt;
    row.host = record.host;
    row.unit = UnitName(record.serial, record.unitPath);
    row.resultCode = record.resultCode;
    row.text = ShortenedText(OneLine(record.resultText), kTextLimit);
    row.bytesWritten = record.bytesWritten;
    row.durationMs = record.durationMs;
    row.versionBefore = record.versionBefore;
    row.versionWritten = record.versionWritten;
    row.frontEnd = record.frontEnd;
    // This comes before the unit check below, so a failure that found no unit is still counted and
    // listed.
    if (!ok)
    {
        CountCause(row.resultCode, row.text);
        KeepFailure(row);
    }

    const std::string key = UnitKey(record);
    if (key.empty())
    {
        ++m_totals.withoutUnit;
        return;
    }
    // The tally is stored under the hash alone, so WriteUnits has to hash the same key to find it.
    // Records at times 300, 200 and 100 leave lastOk from the first one and firstOk from the
    // third.
    UnitTally& tally = m_units[std::hash<std::string>{}(key)];
    if (tally.attempts == 0 || ms < tally.firstMs)
    {
        tally.firstMs = ms;
        tally.firstOk = ok;
        tally.firstStation = station;
    }
    if (tally.attempts == 0 || ms > tally.lastMs)
    {
        tally.lastMs = ms;
        tally.lastOk = ok;
    }
    ++tally.attempts;
    KeepUnitRow(key, row);
}
