// lumo-update --all: every unit present updated at the same time, each attempt on its own
// thread with its own link and its own log spool, running the same sequence as a single
// update. The payloads are expanded once and shared. Ends with a table (or JSON) of the results.
#pragma once

#include "AttemptHistory.h"
#include "CommandLine.h"

// Runs the update of every unit and returns the exit status: 0 when every unit was updated,
// else the result code of the first unit (in list order) that was not; 1 when no unit is
// present. Every attempt is recorded in history, when given.
int RunDepot(const ConsoleOptions& options, IAttemptHistory* history = nullptr);
