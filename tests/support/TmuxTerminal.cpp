/*
 * Drives tmux through shell command lines: Run starts a detached session named test, and the other
 * calls address that session on the same private socket. Screen contents come back as the output
 * of capture-pane, split into rows, while the command's exit status comes back through a file in
 * /tmp. Both waits poll, looking first and checking the deadline afterwards, so even a bound of
 * zero gets one look.
 */
#include "TmuxTerminal.h"

#include "RunCommand.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

constexpr std::chrono::milliseconds kPollEvery{50};

// Makes text one single-quoted shell word: a quote inside closes the word, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    // Blank rows at the end, such as the unused bottom of the screen, are dropped; blank rows
    // between text stay.
    while (!lines.empty() && lines.back().empty())
    {
        lines.pop_back();
    }
    return lines;
}

std::size_t Columns(const std::string& line)
{
    std::size_t columns = 0;
    for (const char c : line)
    {
        // UTF-8 continuation bytes (10xxxxxx) add nothing, so é, two bytes long, counts as one.
        columns += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0U : 1U;
    }
    return columns;
}

} // namespace

CTmuxTerminal::CTmuxTerminal(int columns, int rows) : m_columns(columns), m_rows(rows)
{
    static std::atomic<int> count{0};
    // Process id and counter keep terminals apart, both across test processes and within one.
    m_socket = "lumo-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    m_statusFile = "/tmp/" + m_socket + ".status";
    std::remove(m_statusFile.c_str());
}

CTmuxTerminal::~CTmuxTerminal()
{
    Tmux("kill-server");
    std::remove(m_statusFile.c_str());
}

std::string CTmuxTerminal::Tmux(const std::string& arguments) const
{
    // -f /dev/null keeps the user's own tmux configuration from changing the result.
    return RunCommand("tmux -L " + m_socket + " -f /dev/null " + arguments + " 2>/dev/null").output;
}

bool CTmuxTerminal::Run(const std::string& command)
{
    // The status goes to a file, so that the screen shows only what the command wrote; the
    // shell then stays, so that the screen stays to be read.
    // The shell outlives a Ctrl+C meant for the command (a trap runs, the command still gets
    // the signal as it would).
    const std::string shell =
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c " +
        Quoted("trap : INT; " + command + "; echo $? >" + m_statusFile + "; exec sleep 600");
    // The command line is quoted twice: once for the inner sh -c, and once more so that
    // RunCommand's shell hands tmux a single argument.
    const CommandResult started = RunCommand(
        "tmux -L " + m_socket + " -f /dev/null new-session -d -x " + std::to_string(m_columns) +
        " -y " + std::to_string(m_rows) + " -s test " + Quoted(shell) + " 2>&1");
    return started.status == 0;
}

std::vector<std::string> CTmuxTerminal::Screen(bool joined) const
{
    return Lines(Tmux(std::string("capture-pane -p") + (joined ? " -J" : "") + " -t test"));
}

std::vector<std::string> CTmuxTerminal::Everything(bool joined) const
{
    return Lines(Tmux(std::string("capture-pane -p -S -") + (joined ? " -J" : "") + " -t test"));
}

int CTmuxTerminal::ScrollbackRows() const
{
    const std::string size = Tmux("display -p -t test '#{history_size}'");
    // No answer from tmux gives -1, as stoi would throw on empty text.
    return size.empty() ? -1 : std::stoi(size);
}

bool CTmuxTerminal::WaitFor(const std::string& text, std::chrono::milliseconds bound) const
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;)
    {
        for (const std::string& row : Screen())
        {
            if (row.find(text) != std::string::npos)
            {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

int CTmuxTerminal::WaitForEnd(std::chrono::milliseconds bound) const
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;)
    {
        std::ifstream file(m_statusFile);
        int status = -1;
        // A file that is missing, or created but not yet written, fails the extraction and is
        // tried again.
        if (file >> status)
        {
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            return -1;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
}

void CTmuxTerminal::Resize(int columns, int rows)
{
    Tmux("resize-window -t test -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    m_columns = columns;
    m_rows = rows;
}

std::vector<std::string> RowsWiderThan(const std::vector<std::string>& lines, int columns)
{
    std::vector<std::string> wide;
    for (const std::string& line : lines)
    {
        if (Columns(line) > static_cast<std::size_t>(columns))
        {
            wide.push_back(line);
        }
    }
    return wide;
}

void CTmuxTerminal::SendKeys(const std::string& keys)
{
    Tmux("send-keys -t test " + keys);
}
