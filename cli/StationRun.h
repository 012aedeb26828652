// lumo-update --watch: a production line's station. Every unit present at the start is updated,
// then each unit as it is plugged in, once per connection: a unit that stays plugged in after its
// attempt is not updated again; unplugged and plugged back in, it is. Each attempt is that of a
// run over several units (UnitAttempt.h), on its own thread and link, with the payloads expanded
// once for the station's life. Nobody is asked anything: the downgrade answer is --yes or No.
#pragma once

#include "AttemptHistory.h"

#include "CommandLine.h"

// Runs until an interrupt (InterruptRequested): attempts in flight then end as interrupted, and
// no other is started. Returns 0 when every attempt succeeded (also when there was none), else
// the result code of the first attempt that did not.
int RunStation(const ConsoleOptions& options, IAttemptHistory* history = nullptr);
