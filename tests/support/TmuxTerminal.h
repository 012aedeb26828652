// A real terminal for a test: a tmux server of the test's own (its own socket name), one window
// of a chosen size running a command, and what the terminal shows read back with capture-pane.
// The server is killed when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class CTmuxTerminal
{
public:
    // A terminal of columns x rows; nothing runs in it yet.
    CTmuxTerminal(int columns, int rows);
    ~CTmuxTerminal();
    CTmuxTerminal(const CTmuxTerminal&) = delete;
    CTmuxTerminal& operator=(const CTmuxTerminal&) = delete;

    // Runs command (a shell command line) in the terminal, with a UTF-8 locale. False when tmux
    // could not start it.
    bool Run(const std::string& command);

    // The rows on screen now; with joined, rows the terminal wrapped are joined into the line
    // that was written.
    std::vector<std::string> Screen(bool joined = false) const;
    // Every row, scrolled off and on screen, joined as Screen does.
    std::vector<std::string> Everything(bool joined = false) const;
    // The rows scrolled off the top of the screen.
    int ScrollbackRows() const;

    // Polls the screen (every 50 ms, at most bound) until some row holds text. False when none
    // did in time.
    bool WaitFor(const std::string& text,
                 std::chrono::milliseconds bound = std::chrono::seconds(60)) const;
    // Waits (at most bound) for the command to end; its exit status, -1 when it did not end.
    int WaitForEnd(std::chrono::milliseconds bound = std::chrono::seconds(120)) const;

    void Resize(int columns, int rows);
    // Types keys, as tmux's send-keys names them ("y Enter", "C-c").
    void SendKeys(const std::string& keys);
    int Columns() const { return m_columns; }

private:
    std::string Tmux(const std::string& arguments) const;

    std::string m_socket;
    std::string m_statusFile;
    int m_columns;
    int m_rows;
};

// The rows of lines wider than columns (by the columns a terminal gives them).
std::vector<std::string> RowsWiderThan(const std::vector<std::string>& lines, int columns);
