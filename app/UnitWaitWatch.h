// Notices a display unit that stops answering while a payload is written. The dialog hears of
// every chunk the unit confirms; when none has come for about two seconds, the watch says once
// a second how long the unit has been silent, until the next chunk, a box or the end of the
// attempt. It runs on the GUI thread from the progress the dialog already receives, so the
// worker does nothing for it; the transfer's own time bound still ends the attempt.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class CUnitWaitWatch
{
public:
    // Called with the whole seconds the unit has been silent (2 and more), and with 0 when the
    // waiting is over.
    using Report = std::function<void(int seconds)>;

    explicit CUnitWaitWatch(Report report);

    // A chunk was confirmed (or a payload begins); inFlight: more of the payload is to come.
    void Progress(bool inFlight);

    // Nothing is awaited from the unit now (a box is up, the attempt is over).
    void Stop();

    static constexpr int kSilentSeconds = 2;

private:
    void Check();
    void Say(int seconds);

    QTimer m_timer;
    QElapsedTimer m_sinceProgress;
    Report m_report;
    int m_shown = 0; // the seconds last reported, 0 when nothing is shown
};
