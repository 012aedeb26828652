#include "HistoryCommand.h"

#include "HistoryReport.h"

bool HistoryOptionsFor(const ConsoleOptions& options, HistoryOptions& history, std::string& error)
{
    if (options.historyServer.empty())
    {
        return HistoryOptionsFromEnvironment(history, error);
    }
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

int RunHistoryCommand(const ConsoleOptions& options, const HistoryOptions& history)
{
    std::vector<AttemptRecord> records;
    std::string error;
    std::string note;
    const bool read = ReadHistory(history, {options.since, options.unit}, records, error, note);
    if (!note.empty())
    {
        // A server that cannot be read leaves this machine's attempts to show, and says so.
        std::fprintf(stderr, "lumo-update: %s\n", note.c_str());
    }
    if (!read)
    {
        std::fprintf(stderr, "lumo-update: the history cannot be read: %s\n", error.c_str());
        return 1;
    }
    if (options.json)
    {
        std::fputs(HistoryJson(records).c_str(), stdout);
    }
    else if (options.csv)
    {
        std::fputs(HistoryCsv(records).c_str(), stdout);
    }
    else if (records.empty())
    {
        std::printf("No update attempt is recorded%s.\n",
                    options.since.empty() && options.unit.empty() ? "" : " that matches");
    }
    else
    {
        std::fputs(HistoryTableText(records).c_str(), stdout);
    }
    return 0;
}
