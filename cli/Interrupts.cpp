/*
 * Turns stop signals into a flag that running code polls through InterruptRequested. The first
 * signal only sets the flag; the second ends the process by the default action.
 */
#include "Interrupts.h"

#include <csignal>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t g_interrupted = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr char kStopping[] = "\nInterrupted: stopping after the exchange in flight (interrupt "
                             "again to end at once, leaving the unit as it is).\n";

extern "C" void OnInterrupt(int signal)
{
    // The flag is shared by the three signals, so SIGTERM after SIGINT counts as the second.
    if (g_interrupted != 0)
    {
        // The second one: the default action, as soon as this handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        return;
    }
    g_interrupted = 1;
    // write(2) is safe here; stdio is not. Its result does not matter.
    const ssize_t ignored = ::write(STDERR_FILENO, kStopping, sizeof(kStopping) - 1);
    (void)ignored;
}

} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // Restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
    {
        // Blocks all three while the handler runs, so none can cut in between its test and its set
        // of the flag.
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kStopSignals)
    {
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore = {};
    // Writing to a closed pipe then fails with EPIPE instead of ending the process.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptRequested()
{
    return g_interrupted != 0;
}
