// The line's report fed records directly: the same figures whatever order the records come in,
// a unit known by its serial number counted once across paths and stations, the parts that are
// capped say what they leave out, the period picks its step, and the median of a station's
// update times stays within its promise.
#include "LineReport.h"
#include "DurationHistogram.h"
#include "LineTestHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace
{

std::string Page(const std::vector<AttemptRecord>& records, LineReportLimits limits = {})
{
    // These heading values are fixed, so two pages can differ only through their records and
    // limits.
    CLineReport report({"the test", "", "", "2027-01-01T00:00:00.000Z"}, limits);
    for (const AttemptRecord& record : records)
    {
        report.Add(record);
    }
    std::ostringstream page;
    report.WriteHtml(page);
    return page.str();
}

// Cuts one section out of the page, without its closing tag. A missing section gives a text that
// names the id, so a failed check prints what was absent.
std::string Section(const std::string& page, const std::string& id)
{
    const std::size_t from = page.find("<section id=\"" + id + "\">");
    if (from == std::string::npos)
    {
        return "(no section " + id + ")";
    }
    return page.substr(from, page.find("</section>", from) - from);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

// Builds a record with a fixed duration. An empty serial leaves the path to identify the unit, and
// std::nullopt stands for an attempt that has no result.
AttemptRecord Attempt(const std::string& serial, const std::string& path, const std::string& host,
                      const std::string& startedAt, std::optional<int32_t> result)
{
    AttemptRecord record;
    record.serial = serial;
    record.unitPath = path;
    record.host = host;
    record.startedAt = startedAt;
    record.resultCode = result;
    // An empty optional never equals 0, so an attempt without a result gets the failure text as
    // well.
    record.resultText = result == 0 ? "Successfully updated." : "It went wrong.";
    record.durationMs = 1000;
    return record;
}

TEST(LineReport, TheFiguresDoNotDependOnTheOrderRecordsComeIn)
{
    std::vector<AttemptRecord> records = linetest::KnownLineHistory();
    // The timestamps have one fixed layout from year down to millisecond, so comparing them as
    // text orders them by time.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
    const std::string newestFirst = Page(records);
    std::reverse(records.begin(), records.end());
    const std::string oldestFirst = Page(records);
    // The fixed seed repeats the same shuffle on every run with the same library, so a failure can
    // be reproduced.
    std::shuffle(records.begin(), records.end(), std::mt19937(7));
    const std::string shuffled = Page(records);
    // The units section is not in this list; it is checked further down, for the newest-first page
    // alone.
    for (const char* id : {"totals", "yield", "causes", "stations", "recent-failures"})
    {
        EXPECT_EQ(Section(oldestFirst, id), Section(newestFirst, id)) << id;
        EXPECT_EQ(Section(shuffled, id), Section(newestFirst, id)) << id;
    }
    // Self-contained: nothing that could be fetched or run.
    for (const char* part : {"://", "<script", "<link", "<img", "url(http", "@import"})
    {
        EXPECT_EQ(newestFirst.find(part), std::string::npos) << part;
    }
    // Given newest first, as the history reads them, every shown unit has all its attempts.
    EXPECT_EQ(Section(newestFirst, "units").find("earlier attempts left out"), std::string::npos);
}

TEST(LineReport, AUnitIsKnownByItsSerialNumberAcrossPathsAndStations)
{
    // Three units: LV-1, whose two paths count as one, /u/a and /u/b. The last record has neither
    // serial nor path and adds no unit.
    const std::string page = Page({
        Attempt("LV-1", "usb:1-4.2:1.0", "line-a", "2026-12-16T08:00:00.000Z", 3),
        Attempt("LV-1", "usb:2-1:1.0", "line-b", "2026-12-16T09:00:00.000Z", 0),
        Attempt("", "sim:/u/a", "line-a", "2026-12-16T10:00:00.000Z", 0),
        Attempt("", "sim:/u/b", "line-a", "2026-12-16T11:00:00.000Z", std::nullopt),
        Attempt("", "", "line-b", "2026-12-16T12:00:00.000Z", 1),
    });
    EXPECT_NE(page.find("id=\"total-units\" data-value=\"3\""), std::string::npos);
    // Of the three first attempts only that of /u/a succeeded, 1/3. LV-1 succeeded on its second,
    // which makes the final yield 2/3; /u/b has no result and counts as not updated.
    EXPECT_NE(page.find("id=\"yield-first\" data-value=\"0.3333\""), std::string::npos);
    EXPECT_NE(page.find("id=\"yield-final\" data-value=\"0.6667\""), std::string::npos);
    EXPECT_NE(page.find("(1 of them found no unit)"), std::string::npos)
        << "the attempt without a unit, and no other";
    // The unit is shown with the path of its latest attempt, not its first.
    EXPECT_NE(page.find("data-unit=\"LV-1 (usb:2-1:1.0)\" data-attempts=\"2\""), std::string::npos);
    // line-a made one attempt on LV-1 and one each on /u/a and /u/b. LV-1's later success belongs
    // to line-b, so line-a has one update.
    EXPECT_NE(page.find("data-station=\"line-a\" data-attempts=\"3\" data-updated=\"1\""),
              std::string::npos);
}

TEST(LineReport, CappedPartsKeepTheMostRecentAndSayWhatTheyLeaveOut)
{
    std::vector<AttemptRecord> records;
    // Attempts fall on days 10 to 13 and the unit number sets the hour, so unit 9 is the most
    // recent on each day. Three failures and then a success per unit give 30 failures in 40
    // records.
    for (int unit = 0; unit < 10; ++unit)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            records.push_back(Attempt("", "sim:/u/" + std::to_string(unit), "line-a",
                                      "2026-12-" + std::to_string(10 + attempt) + "T" +
                                          std::to_string(10 + unit) + ":00:00.000Z",
                                      attempt == 3 ? 0 : 3));
        }
    }
    // Newest first, the order in which the history hands records over.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
    LineReportLimits limits;
    limits.recentFailures = 5;
    limits.units = 3;
    limits.attemptsPerUnit = 2;
    const std::string page = Page(records, limits);

    const std::string units = Section(page, "units");
    // Units 9, 8 and 7 have the latest attempts, at 19, 18 and 17 hours on day 13. The other seven
    // are left out but counted.
    EXPECT_EQ(Count(units, "<div class=\"unit\""), 3U);
    for (const char* unit : {"sim:/u/9", "sim:/u/8", "sim:/u/7"})
    {
        EXPECT_NE(units.find(std::string("data-unit=\"") + unit + "\""), std::string::npos);
    }
    EXPECT_NE(units.find("data-value=\"7\">7 more units left out."), std::string::npos);
    // Two of four attempts are kept per unit, so each of the three shown units reports two missing
    // and six rows remain.
    EXPECT_EQ(Count(units, "2 earlier attempts left out."), 3U);
    EXPECT_EQ(Count(units, "<tr class=\"attempt\">"), 6U);
    // Unit 9's attempts of days 13 and 12 fill its two rows, so that of day 11 is dropped.
    EXPECT_EQ(units.find("2026-12-11 19:00:00"), std::string::npos) << "the oldest go";

    const std::string failures = Section(page, "recent-failures");
    EXPECT_EQ(Count(failures, "<tr class=\"failure\">"), 5U);
    // Day 13 holds successes, so the failures start on day 12. Five rows cover 19 down to 15
    // hours, and the one at 14 is the sixth.
    EXPECT_NE(failures.find("2026-12-12 19:00:00"), std::string::npos) << "the newest failure";
    EXPECT_EQ(failures.find("2026-12-12 14:00:00"), std::string::npos);
    // The caps shorten the lists, not the figures: the cause still counts all 30 failures.
    EXPECT_NE(page.find("data-code=\"3\" data-count=\"30\""), std::string::npos);
}

TEST(LineReport, ThePeriodPicksItsStepAndAnEmptyOneSaysSo)
{
    // The first attempt is on 1 December at 08:00. Ending at 23:59 next day gives 16 + 24 = 40
    // hours; one second past 48 hours switches to days. To 2 March makes 31 + 31 + 28 + 2 = 92
    // days, and one day more switches to four months. Periods without attempts have rows too, as
    // there are just two attempts.
    const struct
    {
        const char* last;
        const char* step;
        std::size_t periods;
    } cases[] = {
        {"2026-12-01T08:00:00.000Z", "Yield per hour", 1},
        {"2026-12-02T23:59:00.000Z", "Yield per hour", 40},
        {"2026-12-03T08:00:01.000Z", "Yield per day", 3},
        {"2027-03-02T08:00:00.000Z", "Yield per day", 92},
        {"2027-03-03T08:00:00.000Z", "Yield per month", 4},
    };
    for (const auto& c : cases)
    {
        const std::string page = Page({Attempt("", "sim:/u", "a", "2026-12-01T08:00:00.000Z", 3),
                                       Attempt("", "sim:/u", "a", c.last, 0)});
        EXPECT_NE(page.find(c.step), std::string::npos) << c.last;
        EXPECT_EQ(Count(Section(page, "yield"), "<tr class=\"period\""), c.periods) << c.last;
    }
    const std::string empty = Page({});
    EXPECT_NE(empty.find("<section id=\"empty\">"), std::string::npos);
    EXPECT_EQ(empty.find("<section id=\"totals\">"), std::string::npos);
}

TEST(DurationHistogram, TheMedianIsWithinHalfAPercent)
{
    const std::vector<std::vector<uint64_t>> cases = {
        {30250},
        {0, 0, 5},
        {1, 2, 3, 4},
        {31000, 29000, 30000, 120000, 500},
        {86400000ULL * 2, 86400000ULL * 3, 86400000ULL * 4}, // beyond the last bucket
    };
    for (const auto& durations : cases)
    {
        CDurationHistogram histogram;
        for (const uint64_t d : durations)
        {
            histogram.Add(d);
        }
        std::vector<uint64_t> sorted = durations;
        std::sort(sorted.begin(), sorted.end());
        // The lower of the two middle values for an even count: 1, 2, 3, 4 gives index 1, so 2.
        const double exact = static_cast<double>(sorted[(sorted.size() - 1) / 2]);
        ASSERT_TRUE(histogram.Median());
        if (exact < 86400000.0)
        {
            // For 30250 the margin is 151.26. The constant matters when the exact median is 0,
            // where a relative margin alone would leave no room at all.
            EXPECT_NEAR(*histogram.Median(), exact, exact * 0.005 + 0.01) << durations.size();
        }
        else
        {
            // The last bucket has no upper edge to be measured against, so the check asks just for
            // more than a day.
            EXPECT_GT(*histogram.Median(), 86400000.0) << "at least a day";
        }
    }
    // With no durations there is no median, which is reported as an empty optional and not as 0.
    EXPECT_FALSE(CDurationHistogram().Median());
}

} // namespace
