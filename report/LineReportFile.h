// The line's report made from the history and written to a file: the one place where the
// report meets the history's query and the file system, so that a front end only calls it.
#pragma once

#include "History.h"
#include "LineReport.h"

#include <filesystem>
#include <string>

// Where the page says its records come from: the local database's path, or the server as
// people see it (ServerConnInfo::shown).
std::string LineReportSource(const HistoryOptions& options);

// Gives report every attempt that matches, newest first, from the history the options name
// (ReadHistory). False with error set when they cannot be read.
bool AddHistoryToReport(const HistoryOptions& options, const HistoryFilter& filter,
                        CLineReport& report, std::string& error);

// Writes the report's page to path whole or not at all (a new file takes the name only once
// it is complete and on disk). False with error set, naming the file, when it cannot.
bool WriteLineReportFile(const CLineReport& report, const std::filesystem::path& path,
                         std::string& error);
