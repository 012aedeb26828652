/*
 * Joins history, report and file: names the source, feeds the matching records in and writes the
 * finished page.
 */
#include "LineReportFile.h"

#include "FileIo.h"

#include <sstream>

std::string LineReportSource(const HistoryOptions& options)
{
    if (options.server)
    {
        return "the line's history server (" + options.server->shown + ")";
    }
    return "the local history (" + options.file.string() + ")";
}

bool AddHistoryToReport(const HistoryOptions& options, const HistoryFilter& filter,
                        CLineReport& report, std::string& error)
{
    // One record at a time, as the history reads them.
    return ReadHistory(
        options, filter,
        [&report](const AttemptRecord& record)
        {
            // Records go straight into the caller's report, so those added before a read error
            // stay in it.
            report.Add(record);
            return true;
        },
        error);
}

bool WriteLineReportFile(const CLineReport& report, const std::filesystem::path& path,
                         std::string& error)
{
    // The page is built in memory because the write takes all its bytes in one call. text must
    // live until that call returns, as only its pointer and size are passed.
    std::ostringstream page;
    report.WriteHtml(page);
    const std::string text = page.str();
    return fileio::WriteFileAtomically(
        path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error);
}
