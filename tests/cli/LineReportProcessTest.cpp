// lumo-update --history --report as a person meets it: a line's known history written through
// the real stores (the local database, and a PostgreSQL server started here), the page made by
// the program, and its figures read back from what headless Chromium renders of it; names that
// carry markup and scripts show as text and run nothing; an empty period says so.
#include "HeadlessBrowser.h"
#include "History.h"
#include "LineTestHistory.h"
#include "LumoUpdateRun.h"
#include "PostgresSuite.h"
#include "ServerHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>

namespace
{

// What the report must show, counted straight from the records.
struct Figures
{
    // One bar pair of the chart. A unit counts under firstUnits in the period of its first attempt
    // and under lastUnits in that of its last, so the two may fall in different periods. ShownDays
    // fills these fields by position, so their order must stay as it is.
    struct Day
    {
        uint64_t attempts = 0, firstUnits = 0, firstOk = 0, lastUnits = 0, lastOk = 0;
        // Lets whole maps of days be compared at once, and lets ShownDays recognise a period in
        // which nothing happened.
        bool operator==(const Day&) const = default;
    };
    uint64_t attempts = 0, units = 0, updated = 0, failed = 0, refused = 0, interrupted = 0,
             unfinished = 0, firstOk = 0, lastOk = 0;
    std::map<std::string, Day> days;                // periods without attempts left out
    std::map<std::string, uint64_t> failuresByCode; // "unfinished" for no result
    std::map<std::string, std::pair<uint64_t, uint64_t>> stations; // attempts, updated
    // Durations in milliseconds of the successful attempts only, by station and in the order of
    // the records; whoever wants the median has to sort them.
    std::map<std::string, std::vector<uint64_t>> updateTimes;
};

// Periods are days ("2026-12-16", period 10) or hours ("2026-12-16T08", period 13).
Figures Count(const std::vector<AttemptRecord>& records, std::size_t period = 10)
{
    Figures figures;
    std::map<std::string, std::vector<const AttemptRecord*>> units;
    for (const AttemptRecord& record : records)
    {
        ++figures.attempts;
        // Cuts the period off the front of the ISO time: of "2026-12-16T10:00:00.000Z", 10
        // characters give the day and 13 give "2026-12-16T10".
        ++figures.days[record.startedAt.substr(0, period)].attempts;
        auto& station = figures.stations[record.host];
        ++station.first;
        // Has to come first, as the branches below read the code and an attempt without a result
        // has none. After that, 0 is updated, 5 refused, 6 interrupted and any other code failed.
        if (!record.resultCode)
        {
            ++figures.unfinished;
        }
        else if (*record.resultCode == 0)
        {
            ++figures.updated;
            ++station.second;
            // Expects every successful record to carry a duration.
            figures.updateTimes[record.host].push_back(*record.durationMs);
        }
        else if (*record.resultCode == 5)
        {
            ++figures.refused;
        }
        else if (*record.resultCode == 6)
        {
            ++figures.interrupted;
        }
        else
        {
            ++figures.failed;
        }
        // An empty result also compares unequal to 0, so unfinished attempts land here as well.
        // Refused and interrupted ones are listed by their codes too, which makes this map add up
        // to more than the failed total whenever there are any.
        if (record.resultCode != 0)
        {
            ++figures.failuresByCode[record.resultCode ? std::to_string(*record.resultCode)
                                                       : "unfinished"];
        }
        // A unit is known by its serial number, and by its path only when it has none. An attempt
        // with neither still counts as an attempt but belongs to no unit.
        const std::string key = !record.serial.empty() ? "s" + record.serial : record.unitPath;
        if (!key.empty())
        {
            units[key].push_back(&record);
        }
    }
    for (auto& [key, attempts] : units)
    {
        // The times all have the same ISO form, so comparing them as text puts them in order of
        // time.
        std::sort(attempts.begin(), attempts.end(),
                  [](auto* a, auto* b) { return a->startedAt < b->startedAt; });
        // False for an attempt without a result too, so a unit left unfinished is not counted as
        // good.
        const bool firstOk = attempts.front()->resultCode == 0;
        const bool lastOk = attempts.back()->resultCode == 0;
        ++figures.units;
        figures.firstOk += firstOk;
        figures.lastOk += lastOk;
        // A unit that fails on the 16th and succeeds on the 18th adds to firstUnits of the 16th,
        // and to lastUnits and lastOk of the 18th. A unit with a single attempt adds to both sides
        // of the same day.
        auto& first = figures.days[attempts.front()->startedAt.substr(0, period)];
        ++first.firstUnits;
        first.firstOk += firstOk;
        auto& last = figures.days[attempts.back()->startedAt.substr(0, period)];
        ++last.lastUnits;
        last.lastOk += lastOk;
    }
    return figures;
}

std::string Percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

// The value and the shown text of the element with this id ("total-attempts").
std::pair<std::string, std::string> Figure(const std::string& dom, const std::string& id)
{
    std::smatch match;
    // Relies on data-value following id directly and on the text running up to the next tag. The
    // id goes into the pattern unescaped, which is fine for the letters and hyphens used here.
    const std::regex pattern("id=\"" + id + "\" data-value=\"([^\"]*)\">([^<]*)<");
    if (!std::regex_search(dom, match, pattern))
    {
        // No expected figure reads like this, so an element that is not on the page fails the
        // comparison with a telling message.
        return {"(missing)", "(missing)"};
    }
    return {match[1], match[2]};
}

// Reads the page's period table back into the form Count produces, so that the two maps can be
// compared directly.
std::map<std::string, Figures::Day> ShownDays(const std::string& dom)
{
    std::map<std::string, Figures::Day> days;
    const std::regex row("<tr class=\"period\" data-bucket=\"([^\"]*)\" data-attempts=\"(\\d+)\" "
                         "data-first-units=\"(\\d+)\" data-first-ok=\"(\\d+)\" "
                         "data-last-units=\"(\\d+)\" data-last-ok=\"(\\d+)\">");
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it)
    {
        const Figures::Day day = {std::stoull((*it)[2]), std::stoull((*it)[3]),
                                  std::stoull((*it)[4]), std::stoull((*it)[5]),
                                  std::stoull((*it)[6])};
        // The page may also list periods in which nothing happened; Count never creates those, so
        // they are left out here as well.
        if (day != Figures::Day{})
        {
            days[(*it)[1]] = day;
        }
    }
    return days;
}

std::map<std::string, uint64_t> ShownFailures(const std::string& dom)
{
    std::map<std::string, uint64_t> counts;
    const std::regex row("<tr class=\"cause\" data-code=\"([^\"]+)\" data-count=\"(\\d+)\">");
    for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it)
    {
        // Adds up instead of assigning, so a code that stands in several rows, say once for each
        // cause, is counted in full.
        counts[(*it)[1]] += std::stoull((*it)[2]);
    }
    return counts;
}

// Store and Report share one folder: Store writes the database where the program will look for it,
// and Report then runs the program with XDG_STATE_HOME set to that folder's state directory. Store
// therefore has to come before Report.
class LineReport : public testing::Test
{
protected:
    std::filesystem::path HistoryFile() const
    {
        // Has to be the path the program itself forms below XDG_STATE_HOME; otherwise it would
        // find no history and report an empty period.
        return m_folder / "state" / "lumo-update" / "history.sqlite3";
    }

    void Store(const std::vector<AttemptRecord>& records) const
    {
        // Lives only as long as this call, so the test no longer holds the history when the
        // program opens it.
        CLocalHistory history(HistoryFile(), true);
        for (const AttemptRecord& record : records)
        {
            history.Record(record);
        }
        // Asked once after all records. A failed ASSERT leaves only this function, so the calling
        // test goes on and fails again on its figures.
        ASSERT_TRUE(history.Problem().empty()) << history.Problem();
    }

    // lumo-update --history --report with more options; the page as the browser renders it.
    std::string Report(const std::string& options = "")
    {
        const auto page = m_folder / "report.html";
        const CommandResult run =
            LumoUpdate(m_folder, "--history --report '" + page.string() + "' " + options, "2>&1",
                       {"XDG_STATE_HOME=" + (m_folder / "state").string()});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // the page.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("The report of "), std::string::npos) << run.output;
        std::string dom;
        std::string error;
        EXPECT_TRUE(RenderedDocument(page, dom, error)) << error;
        return dom;
    }

    // Compares the page with figures counted from the records without any of the program's own
    // code. Each total is checked twice, in its attribute and in the text a person reads. The maps
    // are compared whole, so a row too many fails just as a missing one does.
    static void ExpectFigures(const std::string& dom, const Figures& expected)
    {
        const std::pair<const char*, uint64_t> totals[] = {
            {"total-attempts", expected.attempts},     {"total-units", expected.units},
            {"total-updated", expected.updated},       {"total-failed", expected.failed},
            {"total-refused", expected.refused},       {"total-interrupted", expected.interrupted},
            {"total-unfinished", expected.unfinished},
        };
        for (const auto& [id, value] : totals)
        {
            EXPECT_EQ(Figure(dom, id).first, std::to_string(value)) << id;
            EXPECT_EQ(Figure(dom, id).second, std::to_string(value)) << id << " as shown";
        }
        EXPECT_EQ(Figure(dom, "yield-first").second, Percent(expected.firstOk, expected.units));
        EXPECT_EQ(Figure(dom, "yield-final").second, Percent(expected.lastOk, expected.units));
        EXPECT_EQ(ShownDays(dom), expected.days);
        EXPECT_EQ(ShownFailures(dom), expected.failuresByCode);
        for (const auto& [day, counts] : expected.days)
        {
            // The table rows were compared above; this looks for the matching group in the drawn
            // chart, whose bucket is a day or an hour depending on the period counted.
            EXPECT_NE(dom.find("<g class=\"period\" data-bucket=\"" + day + "\">"),
                      std::string::npos)
                << "the chart has a bar pair for " << day;
        }
    }

    CTestFolder m_folder;
};

TEST_F(LineReport, FiguresOfAKnownLineAsTheBrowserShowsThem)
{
    const std::vector<AttemptRecord> records = linetest::KnownLineHistory();
    ASSERT_GT(records.size(), 350U);
    Store(records);
    const Figures expected = Count(records);
    // Makes sure that the known history really holds several days, failures and unfinished
    // attempts; without them the comparisons below would pass while proving little.
    ASSERT_EQ(expected.days.size(), 5U);
    ASSERT_GT(expected.failed, 0U);
    ASSERT_GT(expected.unfinished, 0U);
    const std::string dom = Report();
    ExpectFigures(dom, expected);
    // The README's picture of the report: LUMO_REPORT_SCREENSHOT=docs/images/report.png.
    if (const char* screenshot = std::getenv("LUMO_REPORT_SCREENSHOT"))
    {
        std::string error;
        EXPECT_TRUE(PageScreenshot(m_folder / "report.html", screenshot, 1200, 2000, error))
            << error;
    }

    // Each station side by side, with the median of its update times.
    for (const auto& [station, counts] : expected.stations)
    {
        std::smatch match;
        const std::regex row("<tr class=\"station\" data-station=\"" + station +
                             "\" data-attempts=\"(\\d+)\" data-updated=\"(\\d+)\" "
                             "data-median-ms=\"(\\d+)\">");
        ASSERT_TRUE(std::regex_search(dom, match, row)) << station;
        EXPECT_EQ(std::stoull(match[1]), counts.first) << station;
        EXPECT_EQ(std::stoull(match[2]), counts.second) << station;
        // Throws, failing the test, if a station has no successful update at all.
        std::vector<uint64_t> times = expected.updateTimes.at(station);
        std::sort(times.begin(), times.end());
        // Takes the lower middle value when the number is even: index 1 of four times, index 2 of
        // five.
        const double median = static_cast<double>(times[(times.size() - 1) / 2]);
        // Half a percent of slack: a median of 40000 ms may be shown as anything from 39800 to
        // 40200.
        EXPECT_NEAR(std::stod(match[3]), median, median * 0.005) << station;
    }
    // The most recent failures, newest first, with the payload they reached.
    const auto failures = dom.find("id=\"failure-table\"");
    // The searches below start at this table, so the same text further up the page cannot satisfy
    // them.
    ASSERT_NE(failures, std::string::npos);
    EXPECT_NE(dom.find("2026-12-17 16:", failures), std::string::npos);
    EXPECT_NE(dom.find("bytes", failures), std::string::npos);
    // A unit retried on the other stations shows all its attempts, in order.
    std::smatch unit;
    // The unit may be named by its path alone or with the path in brackets at the end, hence the
    // optional bracket.
    ASSERT_TRUE(std::regex_search(
        dom, unit,
        std::regex("<div class=\"unit\" data-unit=\"[^\"]*unit018\\)?\" data-attempts=\"3\">")));
    const std::size_t from = static_cast<std::size_t>(unit.position(0));
    // Ends at the first closing div, so the unit's block must not contain a div of its own.
    const std::string story = dom.substr(from, dom.find("</div>", from) - from);
    const std::size_t a = story.find("<td>line-a</td>");
    const std::size_t b = story.find("<td>line-b</td>");
    const std::size_t c = story.find("<td>line-c</td>");
    // A station not found gives npos, the largest value there is. The two comparisons thus already
    // rule it out for a and b, and only c needs a check of its own.
    EXPECT_TRUE(a < b && b < c && c != std::string::npos) << story;
    EXPECT_NE(story.find("2026-12-16 12:18:07"), std::string::npos) << story;
    EXPECT_NE(story.find("2026-12-18 07:05:07"), std::string::npos) << story;

    // The same filters as --history.
    std::vector<AttemptRecord> later;
    // Comparing as text works because a bare date sorts before every time on that day, so the 15th
    // itself is included, as with --since.
    std::copy_if(records.begin(), records.end(), std::back_inserter(later),
                 [](const AttemptRecord& r) { return r.startedAt >= "2026-12-15"; });
    ExpectFigures(Report("--since 2026-12-15"), Count(later));
    std::vector<AttemptRecord> one;
    std::copy_if(records.begin(), records.end(), std::back_inserter(one),
                 [](const AttemptRecord& r) { return r.unitPath == "sim:/run/line/unit018"; });
    ASSERT_EQ(one.size(), 3U);
    // This unit's attempts run from 12:18 on the 16th to 07:05 on the 18th, less than 43 hours, so
    // the page groups them by hour and Count has to use 13 characters.
    ExpectFigures(Report("--unit sim:/run/line/unit018"), Count(one, 13)); // under two days
}

TEST_F(LineReport, MarkupAndScriptsInOutsideTextShowAsTextAndRunNothing)
{
    const std::string unit = "sim:/run/<script>document.title='owned'</script>";
    const std::string host = "<img src=x onerror=\"document.title='owned'\">";
    const std::string serial = "\"><svg onload=\"document.title='owned'\"></svg>";
    // Tries to break out of the table and then to empty the page. The entity at its end shows
    // whether text that already looks escaped is escaped again, as it must be to appear as
    // written.
    const std::string text = "</td></tr></table><script>document.body.innerHTML=''</script>&amp;";
    std::vector<AttemptRecord> records = linetest::KnownLineHistory();
    // Has to stay above the highest index changed below (5), and is the total the page is checked
    // for.
    records.resize(20);
    records[3].unitPath = unit;
    records[4].host = host;
    // Whatever the record held before, it now counts as failed, so its text belongs among the
    // causes. The record with the odd serial number is treated the same way below.
    records[4].resultCode = 3;
    records[4].resultText = text;
    records[5].serial = serial;
    records[5].resultCode = 2;
    Store(records);
    const std::string dom = Report();

    // Any of the scripts that ran would have renamed the title or emptied the body, so the
    // unchanged title and the total further down show that none did.
    EXPECT_NE(dom.find("<title>Update report</title>"), std::string::npos) << "no script ran";
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    // Asks for the handler as well, since the chart is SVG too and a plain svg element is no sign
    // of trouble.
    EXPECT_EQ(dom.find("<svg onload"), std::string::npos);
    EXPECT_EQ(Figure(dom, "total-attempts").first, "20") << "the page is whole";
    // Each name shows as itself, in text and in attributes.
    EXPECT_NE(dom.find("sim:/run/&lt;script&gt;document.title='owned'&lt;/script&gt;"),
              std::string::npos);
    // In text a double quote may stand as it is; in the attribute checked next it must be escaped,
    // or it would end the value early.
    EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.title='owned'\"&gt;"), std::string::npos);
    EXPECT_NE(
        dom.find("data-station=\"&lt;img src=x onerror=&quot;document.title='owned'&quot;&gt;\""),
        std::string::npos);
    EXPECT_NE(dom.find("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;document.body."
                       "innerHTML=''&lt;/script&gt;&amp;amp;"),
              std::string::npos);
}

TEST_F(LineReport, AnEmptyPeriodSaysSoAndAFileThatCannotBeWrittenIsAnError)
{
    Store(linetest::KnownLineHistory());
    const std::string dom = Report("--since 2030-01-01");
    EXPECT_NE(dom.find("<section id=\"empty\">"), std::string::npos);
    EXPECT_NE(dom.find("No update attempt is recorded that matches"), std::string::npos);
    // An empty period replaces the figures altogether; a table of zeros would fail here.
    EXPECT_EQ(dom.find("id=\"totals\""), std::string::npos);

    // A folder where the page should go, or a missing folder: an error, and nothing replaced.
    std::filesystem::create_directory(m_folder / "taken");
    for (const std::string& target :
         {(m_folder / "taken").string(), (m_folder / "missing" / "r.html").string()})
    {
        // Runs the program directly, as Report expects success and would go on to render a page
        // that does not exist.
        const CommandResult run =
            LumoUpdate(m_folder, "--history --report '" + target + "'", "2>&1",
                       {"XDG_STATE_HOME=" + (m_folder / "state").string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("lumo-update: the report cannot be written: "), std::string::npos)
            << run.output;
    }
    // Neither attempt may leave a trace: the folder is still a folder, and the missing parent was
    // not created.
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "taken"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
}

class LineReportFromServer : public CPostgresSuite
{
};

TEST_F(LineReportFromServer, TheLinesHistoryFromTheSharedServer)
{
    const std::vector<AttemptRecord> records = linetest::KnownLineHistory();
    ServerConnInfo info;
    std::string error;
    ASSERT_TRUE(ParseServerConnInfo(s_server->ConnInfo(), info, error)) << error;
    CServerHistory server(info);
    // The records go only to the server. The state folder used below is new and nothing is stored
    // in it, so the figures on the page can only come from the server.
    ASSERT_TRUE(server.Send(records, error)) << error;

    CTestFolder folder;
    const auto page = folder / "line.html";
    const CommandResult run = LumoUpdate(folder,
                                         "--history --history-server '" + s_server->ConnInfo() +
                                             "' --report '" + page.string() + "'",
                                         "2>&1", {"XDG_STATE_HOME=" + (folder / "state").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string dom;
    ASSERT_TRUE(RenderedDocument(page, dom, error)) << error;
    EXPECT_NE(dom.find("the line's history server"), std::string::npos);
    // The same count serves as the measure for both stores, so the report may not depend on where
    // the history was kept.
    const Figures expected = Count(records);
    EXPECT_EQ(Figure(dom, "total-attempts").first, std::to_string(expected.attempts));
    EXPECT_EQ(Figure(dom, "total-units").first, std::to_string(expected.units));
    EXPECT_EQ(ShownFailures(dom), expected.failuresByCode);
    EXPECT_EQ(ShownDays(dom), expected.days);
    for (const char* station : linetest::kStations)
    {
        EXPECT_NE(dom.find(std::string("data-station=\"") + station + "\""), std::string::npos);
    }
}

} // namespace
