/*
 * A repeating timer compares the time since the last progress with a threshold, and each report
 * passes one filter that lets through changes alone.
 */
#include "UnitWaitWatch.h"

namespace
{

// How often the watch looks: often enough that the seconds it shows step evenly.
constexpr int kLookMs = 200;

} // namespace

CUnitWaitWatch::CUnitWaitWatch(Report report) : m_report(std::move(report))
{
    m_timer.setInterval(kLookMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
}

void CUnitWaitWatch::Progress(bool inFlight)
{
    m_sinceProgress.start();
    if (inFlight && !m_timer.isActive())
    {
        m_timer.start();
    }
    else if (!inFlight)
    {
        m_timer.stop();
    }
    Say(0);
}

void CUnitWaitWatch::Stop()
{
    m_timer.stop();
    Say(0);
}

void CUnitWaitWatch::Check()
{
    // Division rounds down: 1999 ms gives 1 and is reported as 0, 2000 ms gives 2.
    const auto seconds = static_cast<int>(m_sinceProgress.elapsed() / 1000);
    Say(seconds >= kSilentSeconds ? seconds : 0);
}

void CUnitWaitWatch::Say(int seconds)
{
    // Several looks fall within one second; just the first with a new figure calls m_report.
    if (seconds != m_shown)
    {
        m_shown = seconds;
        m_report(seconds);
    }
}
