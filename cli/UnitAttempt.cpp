#include "UnitAttempt.h"

#include "AttemptJournal.h"
#include "DepotUnitView.h"
#include "LogSpool.h"
#include "MachineCatalogue.h"
#include "Sleeper.h"
#include "Strings.h"
#include "UpdateSequence.h"

#include <chrono>
#include <optional>

std::string RunUnitAttempt(std::size_t line, IDeviceEnumerator& unit,
                           const UnitAttemptShared& shared, DepotRow& row)
{
    const auto start = std::chrono::steady_clock::now();
    CDepotUnitView view(line, shared.board, shared.arbiter, row, shared.answerNote,
                        shared.ignorePower);
    if (row.attemptId.empty())
    {
        row.attemptId = NewAttemptId();
    }
    std::optional<CJsonEventView> events;
    if (shared.events != nullptr)
    {
        events.emplace(view, *shared.events, row.attemptId, false);
    }
    IUpdateView& shown = events ? static_cast<IUpdateView&>(*events) : view;
    CSystemSleeper sleeper;
    int32_t result = 0;
    std::string logProblem;
    AttemptRecord ended;
    {
        CLogSpool log(AFX_IDS_APP_TITLE);
        UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
        settings.bVerify = shared.verify;
        settings.strFrontEnd = shared.frontEnd;
        settings.strAttemptId = row.attemptId;
        UpdateServices services{shown, view, log, sleeper, unit, shared.payloads, shared.history};
        services.power = [] { return ReadPowerState(); };
        result = RunUpdateAttempt(settings, services, ended);
        log.Finish();
        logProblem = log.Problem();
    }
    if (shared.journal)
    {
        JournalAttempt(ended);
    }
    shared.arbiter.Passed(line);
    row.result = result;
    row.serial = ended.serial;
    row.versionWritten = ended.versionWritten;
    row.bytesWritten = ended.bytesWritten;
    row.verified = ended.verified;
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
