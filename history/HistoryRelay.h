// The road from the local outbox to the shared server, on a thread of its own so that no update
// waits for the network: a pass when it starts, one after each kick (an attempt has ended), and
// a last one when it finishes. Whatever does not arrive stays in the outbox for the next pass
// or the next start.
#pragma once

#include "LocalHistory.h"
#include "ServerHistory.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CHistoryRelay
{
public:
    // outbox must outlive the relay. Starts the thread with a first pass.
    CHistoryRelay(CLocalHistory& outbox, ServerConnInfo server);
    ~CHistoryRelay() { Finish(); }
    CHistoryRelay(const CHistoryRelay&) = delete;
    CHistoryRelay& operator=(const CHistoryRelay&) = delete;

    // Asks for a pass soon; returns at once.
    void Kick();
    // Waits for the pass in flight and makes a last one, then ends the thread. The last pass is
    // left out when the server could not be reached a moment ago, so a server that is down
    // holds the end of a run up by one connect timeout at most.
    void Finish();

    // The first reason a pass failed, in one line; empty while none did.
    std::string Problem() const;

    // Sends the whole outbox to server, oldest first, in batches, marking what arrived. False
    // with error set at the first failure.
    static bool SendOutbox(CLocalHistory& outbox, CServerHistory& server, std::string& error);

private:
    void Run();
    void Pass(bool last);

    CLocalHistory& m_outbox;
    CServerHistory m_server;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_kicked = true; // the pass at every start
    bool m_finishing = false;
    std::string m_problem;
    std::chrono::steady_clock::time_point m_lastFailure{};
    bool m_failedBefore = false;
    std::thread m_thread;
};
