/*
 * Writes the gathered counts and rows as one HTML page. WriteHtml puts out the head and the scope
 * line, then either the notice for an empty period or the six sections in a fixed order. The
 * writers are const: where they need an order or a cut, they work on copies, pointers or indexes
 * and leave the members as Add left them. Many figures come out twice, formatted for people in the
 * cell and plain in a data attribute, so both have to be taken from the same value.
 */
#include "LineReport.h"

#include "FormatText.h"
#include "HtmlText.h"
#include "MachineCatalogue.h"
#include "RecordTime.h"
#include "SvgChart.h"

#include <algorithm>
#include <functional>
#include <map>

namespace
{

constexpr std::int64_t kMostDays = 92; // a longer period is shown by the month

// For readers: 37 of 40 gives "92.5 %". With nothing to divide by it gives a dash, because 0.0 %
// would claim that units were tried and failed.
std::string Share(std::uint64_t part, std::uint64_t whole)
{
    return whole == 0 ? std::string("\u2013")
                      : FormatText("%.1f %%",
                                   100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

// The same share as a plain fraction for the data attributes: 37 of 40 gives "0.9250", and an
// empty string stands where Share shows the dash.
std::string ShareValue(std::uint64_t part, std::uint64_t whole)
{
    return whole == 0 ? std::string()
                      : FormatText("%.4f", static_cast<double>(part) / static_cast<double>(whole));
}

// The same share for the charts. No value, as opposed to 0.0, lets the caller tell a period or
// station without units from one where every first attempt failed.
std::optional<double> ShareOf(std::uint64_t part, std::uint64_t whole)
{
    if (whole == 0)
    {
        return std::nullopt;
    }
    return static_cast<double>(part) / static_cast<double>(whole);
}

std::string Grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at)
    {
        // A comma goes in wherever the number of digits still to come is a multiple of three:
        // 1234567 has 6 left at index 1 and 3 left at index 4, giving "1,234,567". The test at > 0
        // keeps "123" from starting with a comma.
        if (at > 0 && (digits.size() - at) % 3 == 0)
        {
            grouped.push_back(',');
        }
        grouped.push_back(digits[at]);
    }
    return grouped;
}

std::string Seconds(double milliseconds)
{
    return FormatText("%.1f s", milliseconds / 1000.0);
}

// A code without a name of its own is shown as the bare number; Add counts such an attempt as
// failed. The names start with the code so that readers can match them with the numbers in the
// definitions under the totals.
std::string ResultName(const std::optional<std::int32_t>& code)
{
    if (!code)
    {
        return "unfinished";
    }
    switch (*code)
    {
    case 0:
        return "0 updated";
    case 1:
        return "1 no unit or payload";
    case 2:
        return "2 no answer";
    case 3:
        return "3 a write failed";
    case 4:
        return "4 read back, differs";
    case 5:
        return "5 refused";
    case 6:
        return "6 interrupted";
    default:
        return std::to_string(*code);
    }
}

// Both arguments go into the page as they are: the content has to be escaped by the caller, and
// attributes has to begin with a space, as in " class=\"n\"", or it would run into the tag name.
std::string Cell(const std::string& escaped, const std::string& attributes = "")
{
    return "<td" + attributes + ">" + escaped + "</td>";
}

// The styles travel inside the page, which loads nothing. In print, each section after the first
// starts on a new sheet, and the break-inside rules ask the browser to keep tables, figures and
// units in one piece where they fit.
constexpr char kStyle[] = R"(
:root { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: #111; }
body { margin: 1.5em auto; max-width: 72em; padding: 0 1em; line-height: 1.35; }
h1 { font-size: 1.6em; margin-bottom: .2em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #333; padding-bottom: .15em; margin-top: 1.6em; }
h3 { font-size: 1em; margin: 1.2em 0 .3em; }
p.scope { color: #333; margin-top: 0; }
table { border-collapse: collapse; margin: .5em 0 1em; font-size: .92em; }
th, td { border: 1px solid #999; padding: .2em .5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
table.totals td.n { font-size: 1.15em; font-weight: bold; }
figure { margin: .5em 0 1em; break-inside: avoid; page-break-inside: avoid; }
figure svg { max-width: 100%; height: auto; }
figcaption { font-size: .9em; color: #333; }
svg text { font-family: "DejaVu Sans", Arial, sans-serif; fill: #111; }
svg text.axis, svg text.note { font-size: 10px; fill: #444; }
svg text.value { font-size: 10px; font-weight: bold; }
svg text.label, svg text.legend { font-size: 12px; }
dl.defs dt { font-weight: bold; margin-top: .4em; }
dl.defs dd { margin-left: 1.5em; }
.muted { color: #555; }
.unit { break-inside: avoid; page-break-inside: avoid; }
@media print {
  body { max-width: none; margin: 0; }
  section + section { break-before: page; page-break-before: always; }
  table, figure, tr { break-inside: avoid; page-break-inside: avoid; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
}
)";

} // namespace

void CLineReport::WriteHtml(std::ostream& out) const
{
    // The policy lets the browser load nothing, scripts included, and allows inline styles as the
    // one exception, which the style element needs. Adding a script, an outside font or an image
    // to the page would have no effect unless the policy changed with it.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Update report</title><style>"
        << kStyle << "</style></head>\n<body>\n<header><h1>Update report</h1><p class=\"scope\">"
        << "Attempts recorded in " << HtmlText(m_scope.source);
    if (!m_scope.since.empty())
    {
        out << ", started at " << HtmlText(TimeText(m_scope.since)) << " UTC or later";
    }
    if (!m_scope.unit.empty())
    {
        out << ", on the unit " << HtmlText(m_scope.unit);
    }
    out << ".";
    // Without one readable start time m_firstMs and m_lastMs still hold their initial 0, which
    // would be shown as a real day, so the sentence is left out.
    if (m_anyTime)
    {
        out << " First attempt <span id=\"period-first\">"
            << HtmlText(DayText(FloorDiv(m_firstMs, kDayMs))) << "</span>, last "
            << "<span id=\"period-last\">" << HtmlText(DayText(FloorDiv(m_lastMs, kDayMs)))
            << "</span>.";
    }
    if (!m_scope.madeAt.empty())
    {
        out << " Made " << HtmlText(TimeText(m_scope.madeAt)) << " UTC.";
    }
    out << "</p></header>\n";
    if (m_totals.attempts == 0)
    {
        WriteEmpty(out);
    }
    else
    {
        // Each tally is one unit and adds at most 1 to either sum, so both yields are shares of
        // m_units.size(). Attempts that found no unit have no tally and weigh on neither yield.
        std::uint64_t firstOk = 0;
        std::uint64_t lastOk = 0;
        for (const auto& [hash, tally] : m_units)
        {
            firstOk += tally.firstOk ? 1 : 0;
            lastOk += tally.lastOk ? 1 : 0;
        }
        WriteTotals(out, m_units.size(), firstOk, lastOk);
        WriteYield(out);
        WriteCauses(out);
        WriteStations(out);
        WriteRecentFailures(out);
        WriteUnits(out);
    }
    out << "</body></html>\n";
}

void CLineReport::WriteEmpty(std::ostream& out) const
{
    // The words "that matches" appear only when a time or unit filter was set, since without one
    // the history itself has no attempts to show.
    out << "<section id=\"empty\"><h2>No attempts</h2><p>No update attempt is recorded"
        << (m_scope.since.empty() && m_scope.unit.empty() ? "" : " that matches")
        << ", so there is nothing to show for this period.</p></section>\n";
}

void CLineReport::WriteTotals(std::ostream& out, std::size_t units, std::uint64_t firstOk,
                              std::uint64_t lastOk) const
{
    struct Figure
    {
        const char* id;
        const char* label;
        std::uint64_t value;
    };
    // Headings and cells are both written by looping over this array, so a figure added here gets
    // its column in both rows. The two yields follow by hand after each loop and must stay in the
    // same order. The five outcomes after the units add up to the attempts, because Add raises
    // exactly one of them for each record.
    const Figure figures[] = {
        {"total-attempts", "attempts", m_totals.attempts},
        {"total-units", "units", units},
        {"total-updated", "updated", m_totals.updated},
        {"total-failed", "failed", m_totals.failed},
        {"total-refused", "refused", m_totals.refused},
        {"total-interrupted", "interrupted", m_totals.interrupted},
        {"total-unfinished", "unfinished", m_totals.unfinished},
    };
    out << "<section id=\"totals\"><h2>Totals of the period</h2><table class=\"totals\"><tr>";
    for (const Figure& figure : figures)
    {
        out << "<th class=\"n\">" << figure.label << "</th>";
    }
    out << "<th class=\"n\">first-attempt yield</th><th class=\"n\">final yield</th></tr><tr>";
    for (const Figure& figure : figures)
    {
        out << "<td class=\"n\" id=\"" << figure.id << "\" data-value=\"" << figure.value << "\">"
            << Grouped(figure.value) << "</td>";
    }
    // With 40 units, 37 updated at their first attempt and 39 at their last, the cells show 92.5 %
    // and 97.5 % and carry 0.9250 and 0.9750. The attempts that found no unit are mentioned in the
    // definition below instead of getting a column, as they are already counted under their
    // outcome.
    out << "<td class=\"n\" id=\"yield-first\" data-value=\"" << ShareValue(firstOk, units) << "\">"
        << Share(firstOk, units) << "</td><td class=\"n\" id=\"yield-final\" "
        << "data-value=\"" << ShareValue(lastOk, units) << "\">" << Share(lastOk, units)
        << "</td></tr></table>\n"
        << "<dl class=\"defs\">"
           "<dt>attempts</dt><dd>every update attempt recorded in the period, finished or not"
        << (m_totals.withoutUnit > 0
                ? " (" + Grouped(m_totals.withoutUnit) + " of them found no unit)"
                : std::string())
        << ".</dd><dt>units</dt><dd>the different units attempted: told apart by serial "
           "number where the unit has one, by path otherwise.</dd>"
           "<dt>updated, failed, refused, interrupted, unfinished</dt><dd>the attempts by how "
           "they ended: updated (result 0); failed (no unit or payload 1, no answer 2, a write "
           "failed 3, read back and differs 4); refused (5: not for this machine type, too old, "
           "or a downgrade declined); interrupted (6: stopped by the person); unfinished (no "
           "end recorded: still running, or the program was killed). They add up to the "
           "attempts.</dd>"
           "<dt>first-attempt yield</dt><dd>of the units, the share whose first attempt in the "
           "period updated them.</dd>"
           "<dt>final yield</dt><dd>of the units, the share whose last attempt in the period "
           "updated them.</dd></dl></section>\n";
}

void CLineReport::WriteYield(std::ostream& out) const
{
    if (!m_anyTime)
    {
        out << "<section id=\"yield\"><h2>Yield over time</h2><p>No attempt has a readable "
               "start time.</p></section>\n";
        return;
    }
    enum class Step
    {
        Hour,
        Day,
        Month
    };
    // Both end days count, hence the + 1: a first day 0 and a last day 91 make 92 days and are
    // still shown by the day, while a last day 92 makes 93 and switches to months. Hours are used
    // exactly as long as Add has kept them, because m_attemptsPerHour is empty afterwards.
    const std::int64_t firstDay = FloorDiv(m_firstMs, kDayMs);
    const std::int64_t lastDay = FloorDiv(m_lastMs, kDayMs);
    const Step step = m_hoursKept                          ? Step::Hour
                      : lastDay - firstDay + 1 > kMostDays ? Step::Month
                                                           : Step::Day;
    // Maps a time to the number of its hour, day or month. Every bucket key below has to come from
    // this same numbering, or counts of one period would land in different buckets.
    const auto periodOf = [&](std::int64_t ms)
    {
        switch (step)
        {
        case Step::Hour:
            return FloorDiv(ms, kHourMs);
        case Step::Day:
            return FloorDiv(ms, kDayMs);
        case Step::Month:
            break;
        }
        return MonthOfDay(FloorDiv(ms, kDayMs));
    };
    std::map<std::int64_t, Bucket> buckets;
    // Creates an empty bucket for each period between the first and the last start, so that a day
    // without attempts still takes its place on the time axis and in the table. The map keeps the
    // periods in time order for both.
    for (std::int64_t period = periodOf(m_firstMs); period <= periodOf(m_lastMs); ++period)
    {
        buckets[period];
    }
    if (step == Step::Hour)
    {
        for (const auto& [hour, count] : m_attemptsPerHour)
        {
            buckets[hour].attempts += count;
        }
    }
    else
    {
        // Months have no counts of their own: the days of a month are added up here. With the step
        // Day each day number is already the bucket key.
        for (const auto& [day, count] : m_attemptsPerDay)
        {
            buckets[step == Step::Day ? day : MonthOfDay(day)].attempts += count;
        }
    }
    // A unit counts once in the period of its first attempt and once in that of its last, which
    // may differ. One that fails on day 10 and is updated on day 11 adds 1 to firstUnits of day 10
    // and nothing to its firstOk, then 1 to both lastUnits and lastOk of day 11. A time that could
    // not be read belongs to no period and is skipped, so these columns can add up to fewer units
    // than the totals show.
    for (const auto& [hash, tally] : m_units)
    {
        if (tally.firstMs != kNoTime)
        {
            Bucket& first = buckets[periodOf(tally.firstMs)];
            ++first.firstUnits;
            first.firstOk += tally.firstOk ? 1 : 0;
        }
        if (tally.lastMs != kNoTime)
        {
            Bucket& last = buckets[periodOf(tally.lastMs)];
            ++last.lastUnits;
            last.lastOk += tally.lastOk ? 1 : 0;
        }
    }
    // Gives a period two names: a short label for the chart's axis and a full key for the table
    // and the data attributes. Hour 50 is hour 2 of day 2, so its label is "02:00" and its key is
    // that day followed by "T02".
    const auto names = [&](std::int64_t period)
    {
        switch (step)
        {
        case Step::Hour:
        {
            const std::string day = DayText(FloorDiv(period, 24));
            const std::int64_t hour = period - FloorDiv(period, 24) * 24;
            return std::make_pair(FormatText("%02lld:00", static_cast<long long>(hour)),
                                  day + FormatText("T%02lld", static_cast<long long>(hour)));
        }
        case Step::Day:
        {
            // The label drops the first five characters of the day to stay short on the axis; the
            // key keeps the whole day.
            const std::string day = DayText(period);
            return std::make_pair(day.substr(5), day);
        }
        case Step::Month:
            break;
        }
        // Months are numbered as year * 12 + (month - 1), so 24306 / 12 gives the year 2025 and
        // the remainder 6, plus 1, the month 07: "2025-07".
        const std::string month = FormatText("%04lld-%02lld", static_cast<long long>(period / 12),
                                             static_cast<long long>(period % 12 + 1));
        return std::make_pair(month, month);
    };
    const char* per = step == Step::Hour ? "hour" : step == Step::Day ? "day" : "month";

    // The chart and the table below are filled from the same buckets in the same order, so they
    // cannot disagree. A period without units passes no share to the chart, though its number of
    // attempts is still given.
    std::vector<YieldPoint> points;
    for (const auto& [period, bucket] : buckets)
    {
        const auto [label, key] = names(period);
        points.push_back({label, key, ShareOf(bucket.firstOk, bucket.firstUnits),
                          ShareOf(bucket.lastOk, bucket.lastUnits), bucket.attempts});
    }
    out << "<section id=\"yield\"><h2>Yield over time</h2><figure>"
        << YieldChartSvg(points, std::string("Yield per ") + per + " (UTC)") << "<figcaption>Per "
        << per << " (UTC): first-attempt yield, of the units first attempted in that " << per
        << ", the share whose first attempt updated them (filled bars); final yield, of the "
           "units last attempted in that "
        << per
        << ", the share whose last attempt updated them (hatched bars); n, the attempts "
           "started in that "
        << per << "; \u2013 where no unit counts.</figcaption></figure>\n"
        << "<table id=\"yield-table\"><tr><th>" << per << " (UTC)</th><th class=\"n\">attempts"
        << "</th><th class=\"n\">units first attempted</th><th class=\"n\">first-attempt yield"
        << "</th><th class=\"n\">units last attempted</th><th class=\"n\">final yield</th></tr>";
    // The attributes hold the raw counts behind each yield, so that a reader of the page's data
    // can add periods together correctly; the rounded percentages in the cells would not allow
    // that.
    for (const auto& [period, bucket] : buckets)
    {
        out << "<tr class=\"period\" data-bucket=\"" << HtmlText(names(period).second)
            << "\" data-attempts=\"" << bucket.attempts << "\" data-first-units=\""
            << bucket.firstUnits << "\" data-first-ok=\"" << bucket.firstOk
            << "\" data-last-units=\"" << bucket.lastUnits << "\" data-last-ok=\"" << bucket.lastOk
            << "\">" << Cell(HtmlText(names(period).second))
            << Cell(Grouped(bucket.attempts), " class=\"n\"")
            << Cell(Grouped(bucket.firstUnits), " class=\"n\"")
            << Cell(Share(bucket.firstOk, bucket.firstUnits), " class=\"n\"")
            << Cell(Grouped(bucket.lastUnits), " class=\"n\"")
            << Cell(Share(bucket.lastOk, bucket.lastUnits), " class=\"n\"") << "</tr>";
    }
    out << "</table></section>\n";
}

void CLineReport::WriteCauses(std::ostream& out) const
{
    out << "<section id=\"causes\"><h2>Failures by cause</h2>";
    // Add calls CountCause for each attempt that did not end with result 0, refused and unfinished
    // ones included, so an empty map means that every attempt updated its unit.
    if (m_causes.empty())
    {
        out << "<p>Every attempt updated its unit.</p></section>\n";
        return;
    }
    // The map is ordered by code and text, so its entries are copied to be sorted by count. The
    // stable sort leaves causes with equal counts in the map's order, which makes the page the
    // same for the same counts.
    std::vector<std::pair<std::pair<std::int32_t, std::string>, std::uint64_t>> causes(
        m_causes.begin(), m_causes.end());
    std::stable_sort(causes.begin(), causes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // A negative code is the mark CountCause sets for an attempt without a result. An empty text
    // is shown as "(other texts)", the entry that new causes of a code share once the map is full.
    const auto label = [](const std::pair<std::int32_t, std::string>& cause)
    {
        const std::string code =
            cause.first < 0 ? ResultName(std::nullopt) : ResultName(cause.first);
        return code + " \u00b7 " + (cause.second.empty() ? "(other texts)" : cause.second);
    };
    std::vector<CountBar> bars;
    std::uint64_t rest = 0;
    for (std::size_t i = 0; i < causes.size(); ++i)
    {
        if (i < m_limits.causesShown)
        {
            bars.push_back({label(causes[i].first), static_cast<double>(causes[i].second),
                            Grouped(causes[i].second), std::to_string(causes[i].first.first)});
        }
        else
        {
            rest += causes[i].second;
        }
    }
    // Every cause has a count of at least 1, so rest is above 0 only when there are more causes
    // than causesShown, and the subtraction cannot wrap around. With 18 causes and a limit of 15,
    // the chart gets 15 bars and one named "3 other causes".
    if (rest > 0)
    {
        bars.push_back({std::to_string(causes.size() - m_limits.causesShown) + " other causes",
                        static_cast<double>(rest), Grouped(rest), "other"});
    }
    // front() is valid because the empty case has returned above, and after the sort it holds the
    // greatest count of a single cause, which sets the scale of the bars.
    out << "<figure>"
        << BarChartSvg(bars, static_cast<double>(causes.front().second),
                       "Attempts that did not update their unit, by cause")
        << "<figcaption>Attempts that did not update their unit, by result code and text, the "
           "most frequent first.</figcaption></figure>\n<table id=\"cause-table\"><tr><th>result"
           "</th><th>text</th><th class=\"n\">attempts</th></tr>";
    // The table lists all causes kept, also those the chart has put together in its last bar.
    for (const auto& [cause, count] : causes)
    {
        out << "<tr class=\"cause\" data-code=\""
            << (cause.first < 0 ? std::string("unfinished") : std::to_string(cause.first))
            << "\" data-count=\"" << count << "\">"
            << Cell(HtmlText(cause.first < 0 ? ResultName(std::nullopt) : ResultName(cause.first)))
            << Cell(cause.second.empty() ? std::string("(other texts)") : HtmlText(cause.second))
            << Cell(Grouped(count), " class=\"n\"") << "</tr>";
    }
    out << "</table></section>\n";
}

void CLineReport::WriteStations(std::ostream& out) const
{
    // A unit belongs to the station of its first attempt, even when a later attempt elsewhere
    // updated it. firstStation is an index into m_stations given out by StationIndex, so these two
    // lists run parallel to m_stations.
    std::vector<std::uint64_t> firstUnits(m_stations.size());
    std::vector<std::uint64_t> firstOk(m_stations.size());
    for (const auto& [hash, tally] : m_units)
    {
        ++firstUnits[tally.firstStation];
        firstOk[tally.firstStation] += tally.firstOk ? 1 : 0;
    }
    // Indexes are sorted in place of the stations: the method is const, a Station cannot be copied
    // because it owns its histogram through a unique_ptr, and the indexes also lead to the
    // matching entries of firstUnits and firstOk.
    std::vector<std::size_t> order(m_stations.size());
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b)
              { return m_stations[a].name < m_stations[b].name; });

    std::vector<CountBar> bars;
    for (const std::size_t i : order)
    {
        // A station where no unit was first attempted gets a bar of length 0 with a text that says
        // so, to tell it from a yield of 0.0 %. It can still have attempts, on units that were
        // tried elsewhere before. The shares run from 0 to 1, hence the fixed scale of 1.0 below.
        const auto share = ShareOf(firstOk[i], firstUnits[i]);
        bars.push_back(
            {m_stations[i].name, share.value_or(0.0),
             share ? Share(firstOk[i], firstUnits[i]) + " of " + Grouped(firstUnits[i]) + " units"
                   : std::string("no unit first attempted here"),
             m_stations[i].name});
    }
    out << "<section id=\"stations\"><h2>Stations</h2><figure>"
        << BarChartSvg(bars, 1.0, "First-attempt yield per station")
        << "<figcaption>First-attempt yield per station: of the units first attempted at the "
           "station, the share whose first attempt updated them.</figcaption></figure>\n"
        << "<table id=\"station-table\"><tr><th>station</th><th class=\"n\">attempts</th>"
           "<th class=\"n\">updated</th><th class=\"n\">not updated</th><th class=\"n\">units "
           "first attempted</th><th class=\"n\">first-attempt yield</th><th class=\"n\">"
           "attempts that updated</th><th class=\"n\">median time per update</th></tr>";
    for (const std::size_t i : order)
    {
        // The two shares in a row measure different things: a unit that fails twice and is then
        // updated at the same station gives a first-attempt yield of 0.0 % but 33.3 % of attempts
        // that updated. The subtraction cannot go below zero, since Add raises updated only after
        // raising attempts.
        const Station& station = m_stations[i];
        // Empty when no updating attempt at this station had a duration; the attribute then stays
        // empty and the cell shows a dash.
        const auto median = station.durations->Median();
        out << "<tr class=\"station\" data-station=\"" << HtmlText(station.name)
            << "\" data-attempts=\"" << station.attempts << "\" data-updated=\"" << station.updated
            << "\" data-median-ms=\"" << (median ? FormatText("%.0f", *median) : std::string())
            << "\">" << Cell(HtmlText(station.name))
            << Cell(Grouped(station.attempts), " class=\"n\"")
            << Cell(Grouped(station.updated), " class=\"n\"")
            << Cell(Grouped(station.attempts - station.updated), " class=\"n\"")
            << Cell(Grouped(firstUnits[i]), " class=\"n\"")
            << Cell(Share(firstOk[i], firstUnits[i]), " class=\"n\"")
            << Cell(Share(station.updated, station.attempts), " class=\"n\"")
            << Cell(median ? Seconds(*median) : std::string("\u2013"), " class=\"n\"") << "</tr>";
    }
    out << "</table><p class=\"muted\">The median time per update is that of the attempts "
           "that updated their unit, from start to end, within 0.5 % (kept as a histogram "
           "whose buckets grow by 1 %).</p></section>\n";
}

void CLineReport::WriteRecentFailures(std::ostream& out) const
{
    out << "<section id=\"recent-failures\"><h2>Most recent failures</h2>";
    if (m_failures.empty())
    {
        out << "<p>No attempt failed.</p></section>\n";
        return;
    }
    // KeepNewest leaves the rows unsorted and may hold more than the limit, up to 115 for a limit
    // of 50. They have to be sorted before the cut, or newer failures could be dropped in favour
    // of older ones.
    std::vector<Row> rows = m_failures;
    std::stable_sort(rows.begin(), rows.end(), Row::Newer);
    if (rows.size() > m_limits.recentFailures)
    {
        rows.resize(m_limits.recentFailures);
    }
    // The number is that of the rows really shown, which is below the limit when fewer attempts
    // went wrong. Refused, interrupted and unfinished attempts are among them, as Add keeps each
    // attempt that did not end with result 0.
    out << "<p class=\"muted\">The last " << rows.size()
        << " attempts that did not update their unit, the newest first. Payload reached: the "
           "payload bytes the unit confirmed storing; the text names the step it ended "
           "in.</p><table id=\"failure-table\"><tr><th>started (UTC)</th><th>unit</th>"
           "<th>station</th><th>result</th><th class=\"n\">payload reached</th><th>text</th>"
           "</tr>";
    for (const Row& row : rows)
    {
        out << "<tr class=\"failure\">" << Cell(HtmlText(TimeText(row.startedAt)))
            << Cell(HtmlText(row.unit)) << Cell(HtmlText(row.host))
            << Cell(HtmlText(ResultName(row.resultCode)))
            << Cell(Grouped(row.bytesWritten) + " bytes", " class=\"n\"")
            << Cell(HtmlText(row.text)) << "</tr>";
    }
    out << "</table></section>\n";
}

void CLineReport::WriteUnits(std::ostream& out) const
{
    // The most recent units, in the order the trimming in KeepUnitRow keeps them.
    std::vector<std::pair<std::int64_t, const std::string*>> order;
    // The pairs point to the map's own keys, which stay valid because m_details does not change
    // while the page is written.
    order.reserve(m_details.size());
    for (const auto& [key, detail] : m_details)
    {
        order.emplace_back(detail.lastMs, &key);
    }
    // Equal times are decided by comparing the key texts, not the pointers, whose order could
    // differ from run to run.
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b)
              { return a.first != b.first ? a.first > b.first : *a.second > *b.second; });
    std::vector<std::pair<const std::string*, const UnitDetail*>> units;
    // Between two trimmings m_details may hold up to 215 units for a limit of 100, so the limit is
    // applied once more here.
    for (std::size_t i = 0; i < order.size() && i < m_limits.units; ++i)
    {
        units.emplace_back(order[i].second, &m_details.at(*order[i].second));
    }
    out << "<section id=\"units\"><h2>Units</h2><p class=\"muted\">Every attempt on each unit, "
           "across stations, the earliest first; the units most recently attempted first.";
    // m_units has a tally for every unit seen, also for those trimmed from m_details, so the
    // difference is the number not shown: 250 units with a limit of 100 give 150. The comparison
    // keeps the unsigned subtraction from wrapping around.
    if (m_units.size() > units.size())
    {
        out << " <span id=\"units-left-out\" data-value=\"" << m_units.size() - units.size()
            << "\">" << Grouped(m_units.size() - units.size()) << " more units left out.</span>";
    }
    out << "</p>\n";
    for (const auto& [key, detail] : units)
    {
        // The rows are sorted newest first so that the cut drops the oldest, and only then turned
        // round to read from the earliest to the latest. Turning them before the cut would lose
        // the newest attempts.
        std::vector<Row> rows = detail->rows;
        std::sort(rows.begin(), rows.end(), Row::Newer);
        if (rows.size() > m_limits.attemptsPerUnit)
        {
            rows.resize(m_limits.attemptsPerUnit);
        }
        std::reverse(rows.begin(), rows.end());
        // Add stored the tally under the same hash of the same key. Its count includes attempts
        // whose rows were trimmed, so a unit with 40 attempts and 25 rows reports 15 left out. The
        // number of rows serves as the count if no tally is found.
        const auto tally = m_units.find(std::hash<std::string>{}(*key));
        const std::uint64_t all = tally == m_units.end() ? rows.size() : tally->second.attempts;
        const std::string& name = detail->name;
        out << "<div class=\"unit\" data-unit=\"" << HtmlText(name) << "\" data-attempts=\"" << all
            << "\"><h3>" << HtmlText(name) << "</h3>";
        if (all > rows.size())
        {
            out << "<p class=\"muted\">" << Grouped(all - rows.size())
                << " earlier attempts left out.</p>";
        }
        out << "<table><tr><th>started (UTC)</th><th>station</th><th>front end</th><th>before"
               "</th><th>written</th><th>result</th><th class=\"n\">payload reached</th>"
               "<th class=\"n\">time</th><th>text</th></tr>";
        // The unit's attempts can come from different stations and front ends, so each row names
        // its own. A version or duration that the record lacks is shown as a dash, which keeps it
        // apart from a real zero.
        for (const Row& row : rows)
        {
            out << "<tr class=\"attempt\">" << Cell(HtmlText(TimeText(row.startedAt)))
                << Cell(HtmlText(row.host)) << Cell(HtmlText(row.frontEnd))
                << Cell(row.versionBefore ? HtmlText(VersionText(*row.versionBefore)) : "\u2013")
                << Cell(row.versionWritten ? HtmlText(VersionText(*row.versionWritten)) : "\u2013")
                << Cell(HtmlText(ResultName(row.resultCode)))
                << Cell(Grouped(row.bytesWritten) + " bytes", " class=\"n\"")
                << Cell(row.durationMs ? Seconds(static_cast<double>(*row.durationMs)) : "\u2013",
                        " class=\"n\"")
                << Cell(HtmlText(row.text)) << "</tr>";
        }
        out << "</table></div>\n";
    }
    out << "</section>\n";
}
