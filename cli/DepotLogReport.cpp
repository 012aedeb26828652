/*
 * Closes a run by reporting on its log: each different problem once on standard error, with the
 * units it concerns, and then the log's path if at least one attempt was recorded whole and a
 * documents folder is known.
 */
#include "DepotLogReport.h"

#include "DocumentsFolder.h"
#include "UpdateLog.h"

#include <algorithm>

void ReportDepotLogs(std::FILE* out, const std::vector<std::string>& units,
                     const std::vector<std::string>& problems)
{
    std::vector<std::string> said;
    bool anyWhole = false;
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        // problems is indexed like units and must be at least as long.
        anyWhole = anyWhole || problems[i].empty();
        if (problems[i].empty() || std::find(said.begin(), said.end(), problems[i]) != said.end())
        {
            continue;
        }
        said.push_back(problems[i]);
        std::string names;
        std::size_t count = 0;
        // Starting at i is enough, since a problem met earlier is already in said. With units A,
        // B, C and problems "full", "", "full", the first pass names A and C, and the third is
        // skipped.
        for (std::size_t j = i; j < units.size(); ++j)
        {
            if (problems[j] == problems[i])
            {
                names += (count++ == 0 ? "" : ", ") + units[j];
            }
        }
        std::fprintf(stderr, "Log: %s %s %s not recorded in full (%s)\n",
                     count == 1 ? "the attempt on" : "the attempts on", names.c_str(),
                     count == 1 ? "is" : "are", problems[i].c_str());
    }
    const auto folder = DocumentsFolder();
    if (anyWhole && !folder.empty())
    {
        std::fprintf(out, "Log: %s\n", (folder / CUpdateLog::kFileName).c_str());
    }
}
