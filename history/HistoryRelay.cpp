/*
 * Runs one background thread that sleeps on a condition variable and, when woken, moves unsent
 * records from the local outbox to the server. Callers only set flags under m_lock and wake the
 * thread, which does the network work with that lock released. Batches are read, sent and then
 * marked, in that order, so a record whose sending fails stays in the outbox.
 */
#include "HistoryRelay.h"

namespace
{

constexpr std::size_t kBatch = 500;

// How long a failed pass keeps the last one from trying again.
constexpr std::chrono::seconds kQuietAfterFailure{10};

} // namespace

CHistoryRelay::CHistoryRelay(CLocalHistory& outbox, ServerConnInfo server)
    : m_outbox(outbox), m_server(std::move(server))
{
    m_thread = std::thread([this] { Run(); });
}

void CHistoryRelay::Kick()
{
    {
        const std::lock_guard lock(m_lock);
        m_kicked = true;
    }
    m_wake.notify_one();
}

void CHistoryRelay::Finish()
{
    {
        const std::lock_guard lock(m_lock);
        m_finishing = true;
        m_kicked = true;
    }
    m_wake.notify_one();
    // False on a second call, such as the destructor's after an explicit Finish.
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

std::string CHistoryRelay::Problem() const
{
    const std::lock_guard lock(m_lock);
    return m_problem;
}

void CHistoryRelay::Run()
{
    std::unique_lock lock(m_lock);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_kicked; });
        // Cleared before the pass, so a kick that comes while it runs starts another one; several
        // such kicks make one pass.
        m_kicked = false;
        const bool last = m_finishing;
        lock.unlock();
        Pass(last);
        lock.lock();
        if (last)
        {
            return;
        }
    }
}

void CHistoryRelay::Pass(bool last)
{
    {
        const std::lock_guard lock(m_lock);
        if (last && m_failedBefore &&
            std::chrono::steady_clock::now() - m_lastFailure < kQuietAfterFailure)
        {
            return;
        }
    }
    std::string error;
    const bool sent = SendOutbox(m_outbox, m_server, error);
    const std::lock_guard lock(m_lock);
    m_failedBefore = !sent;
    if (!sent)
    {
        m_lastFailure = std::chrono::steady_clock::now();
        if (m_problem.empty())
        {
            m_problem = error;
        }
    }
}

bool CHistoryRelay::SendOutbox(CLocalHistory& outbox, CServerHistory& server, std::string& error)
{
    std::vector<AttemptRecord> batch;
    for (;;)
    {
        if (!outbox.Unsent(kBatch, batch))
        {
            error = "the outbox cannot be read: " + outbox.Problem();
            return false;
        }
        // Each marked batch drops out of Unsent: 1200 records go as 500, 500 and 200, and the
        // fourth read ends the loop.
        if (batch.empty())
        {
            return true;
        }
        if (!server.Send(batch, error))
        {
            return false;
        }
        if (!outbox.MarkSent(batch))
        {
            // They arrived; noted or not, sending them again changes nothing on the server.
            error = "what was sent cannot be noted in the outbox";
            return false;
        }
    }
}
