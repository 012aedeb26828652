// Notices a display unit that does not answer. Every channel opened through a CWatchedEnumerator
// notes when an exchange (a request and its reply) begins and ends; a CSilenceWatch looks a few
// times a second and reports, while an exchange is in flight, how many whole seconds the unit
// has not answered (counted from the first unanswered request, so a request sent again goes on
// counting), and 0 when none is in flight. Identification, writes and read-back are exchanges
// alike, so one watch covers them all; the transfer's own time bounds still end the attempt.
#pragma once

#include "DeviceEnumerator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Since when the unit has not answered; shared by a channel and the watch.
class CExchangeClock
{
public:
    // A request goes out.
    void Begin();
    // The exchange is over: answered (a reply came) or not.
    void End(bool answered);
    // Whole seconds the unit has not answered while an exchange is in flight; 0 when none is.
    int WaitedSeconds() const;

private:
    std::atomic<bool> m_inFlight{false};
    std::atomic<int64_t> m_since{0}; // steady clock, nanoseconds; 0: the unit has answered
};

// Offers inner's units; every channel it opens notes its exchanges on clock.
class CWatchedEnumerator final : public IDeviceEnumerator
{
public:
    // inner and clock must outlive this object and the channels it opens.
    CWatchedEnumerator(IDeviceEnumerator& inner, CExchangeClock& clock)
        : m_inner(inner), m_clock(clock)
    {
    }

    uint32_t List(const InterfaceGuid& guid, std::vector<PresentDevice>& devices,
                  std::string& reason) override
    {
        return m_inner.List(guid, devices, reason);
    }
    std::unique_ptr<IDeviceChannel> OpenPath(const std::string& path, uint32_t& error,
                                             std::string& reason) override;

private:
    IDeviceEnumerator& m_inner;
    CExchangeClock& m_clock;
};

class CSilenceWatch
{
public:
    // report gets, at every look (a few times a second), the seconds the unit has not answered
    // an exchange in flight, when they are kSilentSeconds or more, else 0; a caller acts on
    // changes (and may redraw at a look, after a resize). Called on the watch's own thread.
    using Report = std::function<void(int seconds)>;

    CSilenceWatch(const CExchangeClock& clock, Report report);
    // Stops the watch (a report in progress is finished first).
    ~CSilenceWatch();
    CSilenceWatch(const CSilenceWatch&) = delete;
    CSilenceWatch& operator=(const CSilenceWatch&) = delete;

    static constexpr int kSilentSeconds = 2;

private:
    void Run();

    const CExchangeClock& m_clock;
    Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
