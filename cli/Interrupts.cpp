#include "Interrupts.h"

#include "StopSignals.h"

#include <csignal>

namespace
{

constexpr char kStopping[] = "\nInterrupted: stopping after the exchange in flight (interrupt "
                             "again to end at once, leaving the unit as it is).\n";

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
