#include "UnitAttempt.h"

#include "DepotUnitView.h"
#include "LogSpool.h"
#include "MachineCatalogue.h"
#include "Sleeper.h"
#include "Strings.h"
#include "UpdateSequence.h"

#include <chrono>

std::string RunUnitAttempt(std::size_t line, IDeviceEnumerator& unit,
                           const UnitAttemptShared& shared, DepotRow& row)
{
    const auto start = std::chrono::steady_clock::now();
    CDepotUnitView view(line, shared.board, shared.arbiter, row, shared.answerNote,
                        shared.ignorePower);
    CSystemSleeper sleeper;
    int32_t result = 0;
    std::string logProblem;
    {
        CLogSpool log(AFX_IDS_APP_TITLE);
        UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
        settings.bVerify = shared.verify;
        settings.strFrontEnd = shared.frontEnd;
        UpdateServices services{view, view, log, sleeper, unit, shared.payloads, shared.history};
        services.power = [] { return ReadPowerState(); };
        result = RunUpdateAttempt(settings, services);
        log.Finish();
        logProblem = log.Problem();
    }
    shared.arbiter.Passed(line);
    row.result = result;
    row.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shared.board.Finished(line, AttemptSummary(row));
    return logProblem;
}

std::string AttemptSummary(const DepotRow& row)
{
    return (row.result == kUpdateOk ? std::string("updated")
                                    : "failed (" + std::to_string(row.result) + ")") +
           "  " + row.text;
}
