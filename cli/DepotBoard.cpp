/*
 * Keeps one line of state per unit and shows it as a block redrawn in place on a terminal, or as
 * plain lines that start with the unit's path. Calls change the state under m_lock, then use
 * PrintPlain, which is silent on a terminal, and Draw, which is silent elsewhere. Draw moves up
 * over the rows of its last drawing, known from m_drawnColumns, and writes the lines that
 * DrawnLines makes. A drawing that comes too soon only sets m_behind, which Refresh picks up. The
 * private helpers take no lock and rely on the caller holding it.
 */
#include "DepotBoard.h"

#include "ConsoleCadence.h"
#include "FormatText.h"
#include "Strings.h"
#include "TerminalSize.h"
#include "TextFit.h"
#include "TextTable.h"
#include "UnitNames.h"

#include <algorithm>

namespace
{

// The type is shown when the text keeps this much beside it.
constexpr std::size_t kTextBesideType = 50;

} // namespace

CDepotBoard::CDepotBoard(std::FILE* out, bool terminal, std::vector<std::string> paths, int width)
    : m_out(out), m_terminal(terminal), m_width(std::max(width, kNarrowestTerminal))
{
    // The lines keep the order of paths, so a unit's index in the caller's list is also its index
    // here.
    for (std::string& path : paths)
    {
        m_lines.push_back({std::move(path)});
    }
}

std::size_t CDepotBoard::AddUnit(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::size_t unit = 0;
    // A unit that comes back is found by its path and keeps its index; an unknown path gets a new
    // line at the end.
    while (unit < m_lines.size() && m_lines[unit].path != path)
    {
        ++unit;
    }
    if (unit == m_lines.size())
    {
        m_lines.push_back({path});
    }
    // The whole line starts over: type, mark, silence and the note that it left. The counts of
    // updated and failed attempts stay.
    m_lines[unit] = {path};
    PrintPlain(unit, "arrived");
    Draw(true);
    return unit;
}

void CDepotBoard::Note(std::size_t unit, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    PrintPlain(unit, text);
}

void CDepotBoard::SetActivity(std::size_t unit, const std::string& text)
{
    Line& line = m_lines.at(unit);
    line.activity = OneLine(text);
    // Ends the byte count, which ActivityText would otherwise show in place of this text.
    line.writing = false;
    // The first text takes a unit out of waiting; a result already reached is not touched.
    if (line.mark == Mark::Waiting)
    {
        line.mark = Mark::Writing;
    }
}

std::string CDepotBoard::ActivityText(const Line& line) const
{
    // Later steps override earlier ones: the byte count replaces the activity, the unplugging hint
    // goes in front, and a silence replaces it all.
    std::string text = line.activity;
    if (line.writing)
    {
        // With verification, 4096 of 4096 bytes reads "4096 bytes, verifying"; without it,
        // "4096/4096 bytes".
        text = m_verify && line.written == line.total
                   ? FormatText("%s %u bytes, verifying", line.what.c_str(), line.total)
                   : FormatText("%s %u/%u bytes", line.what.c_str(), line.written, line.total);
    }
    if (line.mark == Mark::Updated && !line.left)
    {
        text = "May be unplugged. " + text;
    }
    // While the unit is silent, that is all there is to say about it.
    return line.silent > 0 ? FormatText(IDS_UNIT_SILENT, line.silent) : text;
}

void CDepotBoard::Identified(std::size_t unit, const std::string& type)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_lines.at(unit).type = type;
    Draw(false);
}

void CDepotBoard::Status(std::size_t unit, const std::string& text)
{
    // An empty text leaves the line's earlier text standing.
    if (text.empty())
    {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_lock);
    // Goes first, as its bounds check throws for an unknown unit before PrintPlain indexes without
    // one.
    SetActivity(unit, text);
    PrintPlain(unit, text);
    Draw(false);
}

void CDepotBoard::Message(std::size_t unit, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Unlike in Status, an empty text is not skipped here.
    SetActivity(unit, text);
    PrintPlain(unit, text);
    Draw(false);
}

void CDepotBoard::Progress(std::size_t unit, const char* what, uint32_t written, uint32_t total)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    Line& line = m_lines.at(unit);
    line.writing = true;
    line.mark = Mark::Writing;
    line.silent = 0;
    // Copied into the line's own string, so the caller's pointer is not needed after the call.
    line.what = what;
    line.written = written;
    line.total = total;
    if (!m_terminal && written == total)
    {
        PrintPlain(unit, FormatText("  %s: %u bytes written", what, total));
    }
    // The last chunk is drawn at once; the others may be held back.
    Draw(written == total);
}

void CDepotBoard::Finished(std::size_t unit, bool updated, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    SetActivity(unit, text);
    Line& line = m_lines.at(unit);
    line.mark = updated ? Mark::Updated : Mark::Failed;
    line.silent = 0;
    // These count attempts, not units: one that fails, comes back and is then updated adds one to
    // each.
    ++(updated ? m_updated : m_failed);
    Draw(true);
}

void CDepotBoard::Left(std::size_t unit)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // The mark stays, so the line reads "updated, left", and ActivityText drops the hint about
    // unplugging.
    m_lines.at(unit).left = true;
    PrintPlain(unit, "left");
    Draw(true);
}

void CDepotBoard::Silent(std::size_t unit, int seconds)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    Line& line = m_lines.at(unit);
    // An unchanged count needs no drawing unless the terminal was resized.
    if (line.silent == seconds)
    {
        // Every attempt's watch looks a few times a second: a resize is drawn at the next look.
        if (m_terminal && m_drawn && TerminalResized())
        {
            AskWidth();
            Draw(true);
        }
        return;
    }
    line.silent = seconds;
    if (SilenceSaidPlainly(seconds))
    {
        PrintPlain(unit, FormatText(IDS_UNIT_SILENT, seconds));
    }
    Draw(true);
}

void CDepotBoard::Pause()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Calls go on changing the lines while paused; only drawing stops, and the forced drawing in
    // Resume catches up.
    m_paused = true;
}

void CDepotBoard::Resume()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_paused = false;
    m_drawn = false; // the question stands below the old lines: start a new block
    m_drawnColumns.clear();
    Draw(true);
}

void CDepotBoard::Refresh()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // The last change of a burst may be held back with no later call to draw it, so it is drawn
    // here, past the time limit.
    if (m_behind || (m_terminal && m_drawn && TerminalResized()))
    {
        // The width is asked here: the resize that Draw would have seen may have been taken.
        AskWidth();
        Draw(true);
    }
}

void CDepotBoard::Close()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    Draw(true);
}

void CDepotBoard::PrintPlain(std::size_t unit, const std::string& text)
{
    if (m_terminal)
    {
        return;
    }
    // Each line of the text gets the path: "A\nB" becomes "PATH: A" and "PATH: B". An empty text
    // still prints one line.
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::fprintf(m_out, "%s: %s\n", m_lines[unit].path.c_str(),
                     text.substr(start, end - start).c_str());
        start = end + 1;
    }
    std::fflush(m_out);
}

void CDepotBoard::AskWidth()
{
    m_width = std::max(TerminalWidth(m_out, m_width), kNarrowestTerminal);
}

void CDepotBoard::Draw(bool force)
{
    if (!m_terminal || m_paused)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first drawing of a block is not held back, and neither is a forced one.
    if (!force && m_drawn && now - m_lastDraw < kRedrawEvery)
    {
        m_behind = true;
        return;
    }
    m_behind = false;
    m_lastDraw = now;
    if (TerminalResized())
    {
        AskWidth();
    }
    // A terminal made narrower breaks the lines drawn before that are now too wide, each into
    // as many rows as it takes: back up over all of them.
    std::size_t rows = 0;
    for (const std::size_t columns : m_drawnColumns)
    {
        // At a width of 40, a line of 95 columns takes 94 / 40 + 1 = 3 rows and one of 40 takes 1;
        // an empty line still has its row.
        rows += columns == 0 ? 1 : (columns - 1) / static_cast<std::size_t>(m_width) + 1;
    }
    // Nothing is sent for 0 rows, because terminals commonly take a count of 0 as 1.
    if (m_drawn && rows > 0)
    {
        std::fprintf(m_out, "\x1b[%zuA", rows);
    }
    const std::vector<std::string> lines = DrawnLines();
    m_drawnColumns.clear();
    for (const std::string& text : lines)
    {
        // Every line ends with a break, which leaves the cursor just below the block, where the
        // next drawing starts counting rows upwards.
        std::fprintf(m_out, "\r\x1b[2K%s\n", text.c_str());
        m_drawnColumns.push_back(DisplayWidth(text));
    }
    // What the rows of an older drawing left below goes.
    std::fputs("\x1b[J", m_out);
    m_drawn = true;
    std::fflush(m_out);
}

std::vector<std::string> CDepotBoard::DrawnLines() const
{
    // One column fewer than the terminal has: a full line would wrap on some terminals.
    const std::size_t room = static_cast<std::size_t>(m_width) - 1;
    // In the order of Mark, whose value is the index: a new mark needs its word at the same place.
    static const char* const kMarks[] = {"waiting", "writing", "updated", "FAILED"};
    // Each line's cells, put into words once a drawing.
    std::vector<std::string> marks;
    std::vector<std::string> paths;
    std::vector<std::string> types;
    std::vector<std::string> texts;
    for (const Line& line : m_lines)
    {
        marks.push_back(std::string(kMarks[static_cast<int>(line.mark)]) +
                        (line.left ? ", left" : ""));
        paths.push_back(line.path);
        types.push_back(line.type);
        texts.push_back(ActivityText(line));
    }
    auto widest = [](const std::vector<std::string>& cells)
    {
        std::size_t width = 0;
        for (const std::string& cell : cells)
        {
            width = std::max(width, DisplayWidth(cell));
        }
        return width;
    };
    const std::size_t markWidth = widest(marks);
    const std::size_t textWidth = widest(texts);
    const std::size_t typeWidth = widest(types);
    // Whole paths while every text fits beside them, else only what tells the units apart.
    std::size_t pathWidth = widest(paths);
    // Two spaces part the columns. In 79 columns, a mark of 7, a path of 30 and a text of 40 need
    // 7 + 2 + 30 + 2 + 40 = 81, so the paths are shortened.
    if (markWidth + 2 + pathWidth + 2 + textWidth > room)
    {
        paths = ShortenUnitPaths(paths).names;
        pathWidth = widest(paths);
    }
    // "-" is the type of a line not yet identified; a column of nothing else is left out.
    const bool anyType = std::any_of(m_lines.begin(), m_lines.end(),
                                     [](const Line& line) { return line.type != "-"; });
    // In 79 columns with a mark of 7 and a path of 10, a type of 6 just fits beside 50 columns of
    // text (79), while one of 8 needs 81 and is dropped.
    const bool withType = anyType && markWidth + 2 + pathWidth + 2 + typeWidth + 2 +
                                             std::max(textWidth, kTextBesideType) <=
                                         room;
    // A path gets at most a third of the room, 26 of 79 columns, so that a long one cannot push
    // out the text.
    std::vector<std::size_t> widths = {markWidth, std::min(pathWidth, room / 3)};
    if (withType)
    {
        widths.push_back(typeWidth);
    }
    const std::size_t used = widths[0] + 2 + widths[1] + 2 + (withType ? typeWidth + 2 : 0);
    // The text takes what is left. The sizes are unsigned, so the check keeps a shortfall from
    // wrapping round to a huge width.
    widths.push_back(room > used ? room - used : 0);

    std::vector<std::string> lines;
    std::size_t inProgress = 0;
    std::size_t left = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
    {
        const Line& line = m_lines[i];
        inProgress += line.mark == Mark::Waiting || line.mark == Mark::Writing ? 1 : 0;
        // Counted apart from the result: a unit that was updated and then unplugged is in both
        // counts.
        left += line.left ? 1 : 0;
        // The cells are moved out, which is fine only because the column widths have been measured
        // by now.
        std::vector<std::string> cells = {std::move(marks[i]), std::move(paths[i])};
        if (withType)
        {
            cells.push_back(std::move(types[i]));
        }
        cells.push_back(std::move(texts[i]));
        lines.push_back(TableLine(cells, widths));
    }
    std::string counts = FormatText("%u updated, %u failed, %zu in progress, %zu left", m_updated,
                                    m_failed, inProgress, left);
    // A shorter wording is tried before anything is cut.
    if (DisplayWidth(counts) > room)
    {
        counts = FormatText("updated %u, failed %u, busy %zu, left %zu", m_updated, m_failed,
                            inProgress, left);
    }
    lines.push_back(CutText(counts, room));
    return lines;
}
