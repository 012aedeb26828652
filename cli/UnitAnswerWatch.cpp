#include "UnitAnswerWatch.h"

namespace
{

// How often the watch looks: often enough that the seconds it reports step evenly.
constexpr std::chrono::milliseconds kLookEvery{200};

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A channel whose exchanges are timed: one begins with a request and ends with its reply.
class CWatchedChannel final : public IDeviceChannel
{
public:
    CWatchedChannel(std::unique_ptr<IDeviceChannel> inner, CExchangeClock& clock)
        : m_inner(std::move(inner)), m_clock(clock)
    {
    }
    ~CWatchedChannel() override { m_clock.End(false); }

    uint32_t Write(const uint8_t* data, uint32_t size) override
    {
        m_clock.Begin();
        const uint32_t taken = m_inner->Write(data, size);
        if (taken == 0)
        {
            m_clock.End(false); // nothing sent: no reply is awaited
        }
        return taken;
    }

    uint32_t Read(uint8_t* buffer, uint32_t capacity) override
    {
        const uint32_t got = m_inner->Read(buffer, capacity);
        m_clock.End(got != 0);
        return got;
    }

    void Reset() override { m_inner->Reset(); }
    uint32_t LastError() const override { return m_inner->LastError(); }

private:
    std::unique_ptr<IDeviceChannel> m_inner;
    CExchangeClock& m_clock;
};

} // namespace

void CExchangeClock::Begin()
{
    // The clock is read only when no wait is being timed yet, not for every packet.
    if (int64_t answered = 0; m_since.load() == 0)
    {
        m_since.compare_exchange_strong(answered, Now());
    }
    m_inFlight.store(true);
}

void CExchangeClock::End(bool answered)
{
    m_inFlight.store(false);
    if (answered)
    {
        m_since.store(0);
    }
}

int CExchangeClock::WaitedSeconds() const
{
    const int64_t since = m_since.load();
    return !m_inFlight.load() || since == 0 ? 0 : static_cast<int>((Now() - since) / 1000000000);
}

std::unique_ptr<IDeviceChannel> CWatchedEnumerator::OpenPath(const std::string& path,
                                                             uint32_t& error, std::string& reason)
{
    std::unique_ptr<IDeviceChannel> channel = m_inner.OpenPath(path, error, reason);
    if (!channel)
    {
        return channel;
    }
    return std::make_unique<CWatchedChannel>(std::move(channel), m_clock);
}

CSilenceWatch::CSilenceWatch(const CExchangeClock& clock, Report report)
    : m_clock(clock), m_report(std::move(report)), m_thread([this] { Run(); })
{
}

CSilenceWatch::~CSilenceWatch()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CSilenceWatch::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kLookEvery, [this] { return m_stop; }))
    {
        const int waited = m_clock.WaitedSeconds();
        m_report(waited >= kSilentSeconds ? waited : 0);
    }
}
