#include "UnitAttempt.h"

#include "DepotUnitView.h"
#include "LogSpool.h"
#include "MachineCatalogue.h"
#include "Sleeper.h"
#include "Strings.h"
#include "UnitAnswerWatch.h"
#include "UpdateSequence.h"

namespace
{

// Passes the attempt's records on to the history (when there is one) and keeps the duration
// the last of them holds: the table's time is the history's.
class CDurationTap final : public IAttemptHistory
{
public:
    explicit CDurationTap(IAttemptHistory* history) : m_history(history) {}

    void Record(const AttemptRecord& record) noexcept override
    {
        if (record.durationMs)
        {
            m_durationMs = *record.durationMs;
        }
        if (m_history != nullptr)
        {
            m_history->Record(record);
        }
    }

    double Seconds() const { return static_cast<double>(m_durationMs) / 1000; }

private:
    IAttemptHistory* m_history;
    uint64_t m_durationMs = 0;
};

} // namespace

std::string RunUnitAttempt(std::size_t line, IDeviceEnumerator& unit,
                           const UnitAttemptShared& shared, DepotRow& row)
{
    CDepotUnitView view(line, shared.board, shared.arbiter, row, shared.answerNote);
    CSystemSleeper sleeper;
    CDurationTap history(shared.history);
    int32_t result = 0;
    std::string logProblem;
    {
        CExchangeClock clock;
        CWatchedEnumerator watched(unit, clock);
        const CSilenceWatch watch(clock, [&shared, line](int seconds)
                                  { shared.board.Silent(line, seconds); });
        CLogSpool log(AFX_IDS_APP_TITLE);
        UpdateSettings settings{kAcceptedMachineTypes, "", AFX_IDS_APP_TITLE};
        settings.bVerify = shared.verify;
        settings.strFrontEnd = shared.frontEnd;
        result = RunUpdateAttempt(settings,
                                  {view, view, log, sleeper, watched, shared.payloads, &history});
        log.Finish();
        logProblem = log.Problem();
    }
    shared.arbiter.Passed(line);
    row.result = result;
    row.seconds = history.Seconds();
    shared.board.Finished(line, result == kUpdateOk, row.text);
    return logProblem;
}

std::string AttemptSummary(const DepotRow& row)
{
    return (row.result == kUpdateOk ? std::string("updated")
                                    : "failed (" + std::to_string(row.result) + ")") +
           "  " + row.text;
}
