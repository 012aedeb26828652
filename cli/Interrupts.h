// What lumo-update does with the signals that would end it in the middle of writing a unit.
//
// The first SIGINT, SIGTERM or SIGHUP asks the update to stop after the exchange in flight
// (InterruptRequested); the update then ends as interrupted, logged and with the unit released.
// A second one ends the program at once, as the signal would have. SIGPIPE is ignored: output to
// a closed pipe fails quietly instead of ending an update half way.
#pragma once

// Installs the handlers for the rest of the run. Interrupted system calls are resumed.
void InstallInterruptHandlers();

// True once one of the signals has arrived.
bool InterruptRequested();
