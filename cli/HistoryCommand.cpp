#include "HistoryCommand.h"

#include "HistoryReport.h"
#include "LineReportFile.h"
#include "PrintableText.h"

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

namespace
{

int RunReportCommand(const ConsoleOptions& options, const HistoryOptions& history)
{
    CLineReport report({LineReportSource(history), options.since, options.unit, UtcTimestamp()});
    std::string error;
    if (!AddHistoryToReport(history, {options.since, options.unit}, report, error))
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
    if (!options.report.empty())
    {
        return RunReportCommand(options, history);
    }
    std::vector<AttemptRecord> records;
    std::string error;
    if (!ReadHistory(history, {options.since, options.unit}, records, error))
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
