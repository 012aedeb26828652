// The signals that end a program when a person logs out, the machine shuts down or someone
// presses Ctrl+C: SIGINT, SIGTERM and SIGHUP. Both front ends catch them while a unit may be
// written, so that an update stops between two exchanges instead of half way through one.
//
// The first of them is only noted: StopSignalArrived() turns true, the descriptor of
// StopSignalFd() becomes readable (for an event loop to wake on) and the notice, when there is
// one, goes to standard error. A second one ends the program at once, as the signal would have.
#pragma once

// Installs the handlers for the rest of the run. Interrupted system calls are resumed. notice
// must live as long as the program (a string literal); nullptr for none.
void InstallStopSignals(const char* notice);

// True once one of the signals has arrived.
bool StopSignalArrived();

// The number of the first signal that arrived, 0 before one has.
int StopSignalNumber();

// Readable (one byte) once the first signal has arrived; -1 before InstallStopSignals. Owned by
// the handlers: never closed by the caller.
int StopSignalFd();
