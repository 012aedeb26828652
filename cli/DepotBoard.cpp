#include "DepotBoard.h"

#include "FormatText.h"

#include <sys/ioctl.h>

#include <algorithm>

namespace
{

constexpr std::chrono::milliseconds kRedrawEvery{100};

} // namespace

int TerminalWidth(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    {
        return size.ws_col;
    }
    return 100;
}

std::string OneLine(const std::string& text)
{
    std::string line;
    bool blank = false;
    for (const char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            blank = !line.empty();
            continue;
        }
        if (blank)
        {
            line += ' ';
            blank = false;
        }
        line += c;
    }
    return line;
}

CDepotBoard::CDepotBoard(std::FILE* out, bool terminal, std::vector<std::string> paths, int width)
    : m_out(out), m_terminal(terminal), m_width(width < 40 ? 40 : width)
{
    for (std::string& path : paths)
    {
        m_lines.push_back({std::move(path)});
    }
}

std::size_t CDepotBoard::AddUnit(const std::string& path)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    std::size_t unit = 0;
    while (unit < m_lines.size() && m_lines[unit].path != path)
    {
        ++unit;
    }
    if (unit == m_lines.size())
    {
        m_lines.push_back({path});
    }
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
    line.writing = false;
}

std::string CDepotBoard::ActivityText(const Line& line) const
{
    if (!line.writing)
    {
        return line.activity;
    }
    return m_verify && line.written == line.total
               ? FormatText("%s %u bytes, verifying", line.what.c_str(), line.total)
               : FormatText("%s %u/%u bytes", line.what.c_str(), line.written, line.total);
}

void CDepotBoard::Identified(std::size_t unit, const std::string& type)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_lines.at(unit).type = type;
    Draw(false);
}

void CDepotBoard::Status(std::size_t unit, const std::string& text)
{
    if (text.empty())
    {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_lock);
    SetActivity(unit, text);
    PrintPlain(unit, text);
    Draw(false);
}

void CDepotBoard::Message(std::size_t unit, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    SetActivity(unit, text);
    PrintPlain(unit, text);
    Draw(false);
}

void CDepotBoard::Progress(std::size_t unit, const char* what, uint32_t written, uint32_t total)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    Line& line = m_lines.at(unit);
    line.writing = true;
    line.what = what;
    line.written = written;
    line.total = total;
    if (!m_terminal && written == total)
    {
        PrintPlain(unit, FormatText("  %s: %u bytes written", what, total));
    }
    Draw(written == total);
}

void CDepotBoard::Finished(std::size_t unit, const std::string& summary)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    SetActivity(unit, summary);
    Draw(true);
}

void CDepotBoard::Pause()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_paused = true;
}

void CDepotBoard::Resume()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_paused = false;
    m_drawn = false; // the question stands below the old lines: start a new block
    Draw(true);
}

void CDepotBoard::Refresh()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_behind)
    {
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

void CDepotBoard::Draw(bool force)
{
    if (!m_terminal || m_paused)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_drawn && now - m_lastDraw < kRedrawEvery)
    {
        m_behind = true;
        return;
    }
    m_behind = false;
    m_lastDraw = now;
    if (m_drawn && m_drawnLines > 0)
    {
        std::fprintf(m_out, "\x1b[%zuA", m_drawnLines);
    }
    for (const Line& line : m_lines)
    {
        std::string text = line.path + "  " + line.type + "  " + ActivityText(line);
        if (text.size() >= static_cast<std::size_t>(m_width))
        {
            text.resize(static_cast<std::size_t>(m_width) - 1);
        }
        std::fprintf(m_out, "\r\x1b[2K%s\n", text.c_str());
    }
    m_drawn = true;
    m_drawnLines = m_lines.size();
    std::fflush(m_out);
}
