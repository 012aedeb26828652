/*
 * Lays out attempts as a text table, one record per call. The constructor settles which columns
 * appear and how wide they are, whole or fitted to a width, and nothing changes that afterwards.
 * Row then makes one cell for each column, shown or not, and Line picks the shown ones, cuts or
 * pads them through TableLine and appends the result. The titles go out with the first row, which
 * is also how End knows whether a record came.
 */
#include "HistoryTable.h"

#include "LastText.h"

#include "DepotTable.h"
#include "FormatText.h"
#include "MachineCatalogue.h"
#include "PrintableText.h"
#include "TextFit.h"
#include "TextTable.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// The order here is the order on the page, and the values index kShapes, the cells built in Row,
// m_widths and m_shown alike. A new column needs its entry at the same place in kShapes and in
// Row, and a place in kAlwaysShown or kShownWhenRoom, or a fitted table leaves it out.
enum Column : std::size_t
{
    kStarted,
    kStation,
    kUnit,
    kSerial,
    kFrontEnd,
    kType,
    kBefore,
    kWritten,
    kResult,
    kBytes,
    kTime,
    kText,
    kColumnCount
};

struct ColumnShape
{
    const char* title;
    std::size_t natural;     // the width of whole rows
    std::size_t comfortable; // what a terminal gives it first
    std::size_t least;       // the narrowest it is cut to on a terminal
    bool cutAtStart;         // what tells values apart is at their end
};

constexpr std::array<ColumnShape, kColumnCount> kShapes = {{
    {"started (UTC)", 19, 16, 11, false},
    {"station", 10, 10, 6, false},
    {"unit", 22, 16, 10, true},
    {"serial", 10, 10, 6, true},
    {"front end", 19, 19, 9, false},
    {"type", 23, 23, 8, false},
    {"before", 9, 9, 6, false},
    {"written", 7, 7, 5, false},
    {"result", 10, 10, 6, false},
    {"bytes", 8, 8, 5, false},
    {"time", 6, 6, 5, false},
    {"text", 40, 16, 6, false},
}};

// A terminal always shows these, cut in this order when it is narrow,
constexpr std::array<Column, 4> kAlwaysShown = {kText, kUnit, kStarted, kResult};
// and then as many of these as fit whole, in this order.
constexpr std::array<Column, 8> kShownWhenRoom = {kSerial, kWritten, kBefore, kStation,
                                                  kTime,   kType,    kBytes,  kFrontEnd};
// Room left over widens these up to their whole width, and then the text.
constexpr std::array<Column, 2> kWidenedFirst = {kStarted, kUnit};

constexpr std::size_t kGap = 2;

std::string Started(const std::string& stamp, std::size_t width)
{
    // "2026-12-16T15:39:04.123Z" as "2026-12-16 15:39:04", or "12-16 15:39" when narrow.
    if (stamp.size() < 19)
    {
        // Too short to hold a date and time down to the second, so it is shown as it came; the
        // fixed positions below need 19 characters.
        return PrintableText(stamp);
    }
    std::string text = stamp.substr(0, 19);
    text[10] = ' ';
    // A width of 16 to 18 drops the seconds; below that the year goes too, leaving 11 characters,
    // which is the column's least width.
    return width >= 19 ? text : width >= 16 ? text.substr(0, 16) : text.substr(5, 11);
}

// "30.2 s": tenths of a second, rounded.
std::string Seconds(uint64_t ms)
{
    // Adding 50 before the division rounds to the nearest tenth: 30150 ms gives 302 and so "30.2
    // s", 30149 ms gives 301.
    const uint64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

class CTableWriter final : public CHistoryWriter
{
public:
    CTableWriter(std::size_t width, bool matching) : m_matching(matching)
    {
        for (std::size_t c = 0; c < kColumnCount; ++c)
        {
            m_widths[c] = kShapes[c].natural;
            m_shown[c] = true;
        }
        // Width 0 keeps the natural widths set above with every column shown, and Line then cuts
        // nothing from the start of a cell.
        m_fitted = width != 0;
        if (m_fitted)
        {
            Fit(width);
        }
    }

    void Row(const AttemptRecord& record, std::string& out) override
    {
        if (!m_headerDone)
        {
            m_headerDone = true;
            std::array<std::string, kColumnCount> titles;
            for (std::size_t c = 0; c < kColumnCount; ++c)
            {
                titles[c] = kShapes[c].title;
            }
            Line(titles, out);
        }
        // The cells stand in the order of Column. Hidden columns are filled as well, since Line
        // chooses by index.
        std::array<std::string, kColumnCount> cells = {
            Started(record.startedAt, m_widths[kStarted]),
            record.host.empty() ? "-" : PrintableText(record.host),
            record.unitPath.empty() ? "-" : PrintableText(record.unitPath),
            record.serial.empty() ? "-" : PrintableText(record.serial),
            PrintableText(record.frontEnd),
            m_type.Get(record.machineType, [&] { return TypeText(record.machineType); }),
            m_before.Get(std::pair(record.versionBefore, record.bootCode),
                         [&] {
                             // An unknown boot flag is worded like false, though the key above
                             // keeps the two apart.
                             return VersionBeforeText(record.versionBefore,
                                                      record.bootCode.value_or(false));
                         }),
            m_written.Get(
                record.versionWritten,
                [&] { return record.versionWritten ? VersionText(*record.versionWritten) : "-"; }),
            record.resultCode ? std::to_string(*record.resultCode) : "unfinished",
            std::to_string(record.bytesWritten),
            record.durationMs ? Seconds(*record.durationMs) : "-",
            PrintableText(OneLine(record.resultText))};
        Line(cells, out);
    }

    void End(std::string& out) override
    {
        if (!m_headerDone)
        {
            out += m_matching ? "No update attempt is recorded that matches.\n"
                              : "No update attempt is recorded.\n";
        }
    }

private:
    // The shown widths with a gap after each, less the last gap: widths 10 and 8 give 12 + 10 - 2
    // = 20. At least one column must be shown, or the unsigned subtraction would wrap; Fit marks
    // the first of kAlwaysShown before it calls this.
    std::size_t Total() const
    {
        std::size_t total = 0;
        for (std::size_t c = 0; c < kColumnCount; ++c)
        {
            total += m_shown[c] ? m_widths[c] + kGap : 0;
        }
        return total - kGap;
    }

    // At width 80 the four fixed columns start at 16 + 16 + 16 + 10 and three gaps, 64 in all. The
    // serial number brings that to 76 and no other column fits; the start time then grows to 19
    // and the unit to 17, which makes 80.
    void Fit(std::size_t width)
    {
        m_shown.fill(false);
        for (const Column c : kAlwaysShown)
        {
            m_shown[c] = true;
            m_widths[c] = kShapes[c].comfortable;
        }
        for (const Column c : kAlwaysShown)
        {
            // Each column gives way down to its least before the next is touched: at width 50 the
            // text shrinks from 16 to 6, then the unit from 16 to 12. With all four at their least
            // the total is 39, and the cutting ends there.
            while (Total() > width && m_widths[c] > kShapes[c].least)
            {
                --m_widths[c];
            }
        }
        for (const Column c : kShownWhenRoom)
        {
            // Shown on trial, so that Total counts it, and kept only if the row still fits. A
            // column that fails does not end the search: a narrower one later in the list may
            // still fit.
            m_shown[c] = true;
            m_shown[c] = Total() <= width;
        }
        for (const Column c : kWidenedFirst)
        {
            while (Total() < width && m_widths[c] < kShapes[c].natural)
            {
                ++m_widths[c];
            }
        }
        if (Total() < width)
        {
            // The text may grow past its natural width here, so that a wide terminal is used to
            // its edge.
            m_widths[kText] += width - Total();
        }
    }

    // Moves texts out of cells, so the caller's array is spent afterwards.
    void Line(std::array<std::string, kColumnCount>& cells, std::string& out) const
    {
        std::vector<std::string> shown;
        std::vector<std::size_t> widths;
        for (std::size_t c = 0; c < kColumnCount; ++c)
        {
            if (m_shown[c])
            {
                const bool atStart = m_fitted && kShapes[c].cutAtStart;
                shown.push_back(atStart ? CutTextStart(cells[c], m_widths[c])
                                        : std::move(cells[c]));
                widths.push_back(m_widths[c]);
            }
        }
        std::string line = TableLine(shown, widths, m_fitted);
        // Padding after the last cell would only lengthen the line, so trailing blanks go.
        while (!line.empty() && line.back() == ' ')
        {
            line.pop_back();
        }
        out += line;
        out += '\n';
    }

    CLastText<std::optional<uint32_t>> m_type;
    CLastText<std::pair<std::optional<uint32_t>, std::optional<bool>>> m_before;
    CLastText<std::optional<uint32_t>> m_written;
    bool m_matching;
    bool m_fitted = false;
    bool m_headerDone = false;
    std::array<std::size_t, kColumnCount> m_widths{};
    std::array<bool, kColumnCount> m_shown{};
};

} // namespace

std::unique_ptr<CHistoryWriter> NewHistoryTableWriter(std::size_t width, bool matching)
{
    return std::make_unique<CTableWriter>(width, matching);
}

std::string HistoryTableText(const std::vector<AttemptRecord>& records, std::size_t width)
{
    CTableWriter writer(width, false);
    return WriteAll(writer, records);
}
