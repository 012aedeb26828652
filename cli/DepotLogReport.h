// The last lines of a run of several attempts about the log: where the attempts are recorded,
// and for those whose lines are not all in it, why, as a single run says it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// problems[i] is why the lines of the attempt on units[i] are not all in the log (CLogSpool's
// Problem), empty when they are. Each problem goes to standard error once, naming the units it
// concerns ("Log: the attempts on A, B are not recorded in full (PROBLEM)"); "Log: PATH" goes to
// out when any attempt is recorded in full.
void ReportDepotLogs(std::FILE* out, const std::vector<std::string>& units,
                     const std::vector<std::string>& problems);
