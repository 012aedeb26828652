#include "UnitAttempt.h"

#include "AttemptJournal.h"
#include "DepotUnitView.h"
#include "LogSpool.h"
#include "MachineCatalogue.h"
#include "Sleeper.h"
#include "Strings.h"
#include "UnitAnswerWatch.h"
#include "UpdateSequence.h"

#include <optional>

std::string RunUnitAttempt(std::size_t line, IDeviceEnumerator& unit,
                           const UnitAttemptShared& shared, DepotRow& row)
{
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
        CExchangeClock clock;
        CWatchedEnumerator watched(unit, clock);
        const CSilenceWatch watch(clock, [&shared, line](int seconds)
                                  { shared.board.Silent(line, seconds); });
        CLogSpool log(AFX_IDS_APP_TITLE);
        UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
        settings.bVerify = shared.verify;
        settings.strFrontEnd = shared.frontEnd;
        settings.strAttemptId = row.attemptId;
        UpdateServices services{shown,           view,          log, sleeper, watched,
                                shared.payloads, shared.history};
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
    // The history's duration: from the attempt's start to its outcome, without the release.
    row.seconds = static_cast<double>(ended.durationMs.value_or(0)) / 1000;
    shared.board.Finished(line, result == kUpdateOk, row.text);
    return logProblem;
}

std::string AttemptSummary(const DepotRow& row)
{
    return (row.result == kUpdateOk ? std::string("updated")
                                    : "failed (" + std::to_string(row.result) + ")") +
           "  " + row.text;
}
