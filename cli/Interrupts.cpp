#include "Interrupts.h"

#include "StopSignals.h"

#include <csignal>

namespace
{

// Written from the signal handler, so fitted to 80 columns beforehand: no line wider than 79.
constexpr char kStopping[] = "\nInterrupted: stopping after the exchange in flight\n"
                             "(interrupt again to end at once, leaving the unit as it is).\n";

} // namespace

void InstallInterruptHandlers()
{
    InstallStopSignals(kStopping);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptRequested()
{
    return StopSignalArrived();
}
