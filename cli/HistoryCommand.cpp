/*
 * Chooses the history store from the options or the environment, and prints the history as a
 * report page, JSON, CSV or a table. Rows are streamed: each record is formatted into a buffer
 * that is written out whenever it is full, so a long history is never held whole. A failed write
 * is remembered and decides the exit status at the end.
 */
#include "HistoryCommand.h"

#include "HistoryTable.h"
#include "LineReportFile.h"
#include "PrintableText.h"
#include "TerminalSize.h"

#include <unistd.h>

#include <memory>

bool HistoryOptionsFor(const ConsoleOptions& options, HistoryOptions& history, std::string& error)
{
    if (options.historyServer.empty())
    {
        return HistoryOptionsFromEnvironment(history, error);
    }
    // Clears whatever the caller had set, so the server from the option is the only setting that
    // differs from the defaults.
    history = {};
    ServerConnInfo server;
    if (!ParseServerConnInfo(options.historyServer, server, error))
    {
        error = "--history-server: " + error;
        return false;
    }
    history.server = std::move(server);
    return true;
}

void PrintHistoryProblems(CHistory& history, std::FILE* stream)
{
    for (const std::string& line : history.NewProblems())
    {
        std::fprintf(stream, "%s\n", line.c_str());
    }
}

namespace
{

int RunReportCommand(const ConsoleOptions& options, const HistoryOptions& history)
{
    CLineReport report(
        {LineReportSource(history), options.historyFilter.since, options.unit, UtcTimestamp()});
    std::string error;
    // The report is gathered completely before its file is written, so a history that cannot be
    // read leaves no half-made page.
    if (!AddHistoryToReport(history, options.historyFilter, report, error))
    {
        std::fprintf(stderr, "lumo-update: the history cannot be read: %s\n", error.c_str());
        return 1;
    }
    if (!WriteLineReportFile(report, options.report, error))
    {
        std::fprintf(stderr, "lumo-update: the report cannot be written: %s\n", error.c_str());
        return 1;
    }
    std::printf("The report of %llu attempts is in %s.\n",
                static_cast<unsigned long long>(report.Attempts()),
                PrintableText(options.report).c_str());
    return 0;
}

} // namespace

int RunHistoryCommand(const ConsoleOptions& options, const HistoryOptions& history)
{
    // A report takes precedence over JSON, and JSON over CSV.
    if (!options.report.empty())
    {
        return RunReportCommand(options, history);
    }
    const HistoryFilter& filter = options.historyFilter;
    std::unique_ptr<CHistoryWriter> writer;
    if (options.json)
    {
        writer = NewHistoryJsonWriter();
    }
    else if (options.csv)
    {
        writer = NewHistoryCsvWriter();
    }
    else
    {
        // A pipe, a file or --wide gives width 0, which leaves the table uncut.
        const bool terminal = ::isatty(STDOUT_FILENO) != 0 && !options.wide;
        writer = NewHistoryTableWriter(
            terminal ? static_cast<std::size_t>(TerminalWidth(stdout)) : 0, !filter.Unfiltered());
    }
    // Rows go out as they come, a buffer at a time.
    constexpr std::size_t kFlushAt = 64 * 1024;
    std::string out;
    // The spare 4096 bytes let the row that crosses the threshold usually fit without a
    // reallocation.
    out.reserve(kFlushAt + 4096);
    bool written = true;
    auto flush = [&]
    {
        // Once a write fails, written stays false and later calls write nothing, but the buffer is
        // still emptied so it cannot grow.
        written = written && std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
        out.clear();
    };
    std::string error;
    std::string note;
    const bool read = ReadHistory(
        history, filter,
        [&](const AttemptRecord& record)
        {
            writer->Row(record, out);
            if (out.size() >= kFlushAt)
            {
                flush();
            }
            // False after a failed flush tells the reader that further rows cannot be shown.
            return written;
        },
        error, note);
    if (!note.empty())
    {
        // A server that cannot be read leaves this machine's attempts to show, and says so.
        std::fprintf(stderr, "lumo-update: %s\n", note.c_str());
    }
    if (!read)
    {
        // Rows already formatted still go out ahead of the error message. End is not called, so
        // JSON lacks its closing bracket and status 1 marks the output as partial.
        flush();
        std::fflush(stdout);
        std::fprintf(stderr, "lumo-update: the history cannot be read: %s\n", error.c_str());
        return 1;
    }
    // Needed even without rows: JSON then prints "[]" and CSV its header.
    writer->End(out);
    flush();
    // fwrite may only have filled stdio's buffer, so a full disk can first show up in this fflush.
    if (std::fflush(stdout) != 0 || !written)
    {
        std::fprintf(stderr, "lumo-update: the history cannot be written to standard output\n");
        return 1;
    }
    return 0;
}
