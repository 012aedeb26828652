#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t g_signal = 0;
const char* g_notice = nullptr;
int g_wake[2] = {-1, -1}; // read end, write end

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int signal)
{
    if (g_signal != 0)
    {
        // The second one: the default action, as soon as this handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        return;
    }
    g_signal = signal;
    // Only write(2) here: it is safe in a handler, and what it returns changes nothing.
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = ::write(g_wake[1], &byte, 1);
    if (g_notice != nullptr)
    {
        ignored = ::write(STDERR_FILENO, g_notice, std::strlen(g_notice));
    }
    (void)ignored;
    errno = saved;
}

} // namespace

void InstallStopSignals(const char* notice)
{
    g_notice = notice;
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        g_wake[0] = g_wake[1] = -1; // the flag still works; only an event loop cannot wake on it
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
    {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kStopSignals)
    {
        ::sigaction(signal, &action, nullptr);
    }
}

bool StopSignalArrived()
{
    return g_signal != 0;
}

int StopSignalNumber()
{
    return g_signal;
}

int StopSignalFd()
{
    return g_wake[0];
}
