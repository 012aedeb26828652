// The console's side of the update history: which store to open (the local one, and the
// server named by --history-server or LUMO_HISTORY_SERVER), what to say when records cannot be
// kept, and lumo-update --history.
#pragma once

#include "CommandLine.h"
#include "History.h"

#include <cstdio>
#include <string>

// The store the options name. False with error set (one line, never quoting a connection
// string) when the server's connection string cannot be used.
bool HistoryOptionsFor(const ConsoleOptions& options, HistoryOptions& history, std::string& error);

// Prints to stream, once each, why records are not kept or not sent yet.
void PrintHistoryProblems(CHistory& history, std::FILE* stream);

// lumo-update --history: the attempts as a table, JSON or CSV on standard output, or with
// --report as a page in a file (LineReport.h). 0, or 1 when they cannot be read or the page
// cannot be written (with the reason on standard error).
// A shared server that cannot be read gives this machine's attempts and a line on standard
// error that says so.
int RunHistoryCommand(const ConsoleOptions& options, const HistoryOptions& history);
