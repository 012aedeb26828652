// Asks whether the person wants a running loop to end. CaptureSamples asks it after each cycle;
// the console answers with a key press, tests with a count.
#pragma once

#include <memory>

class IStopRequest
{
public:
    virtual ~IStopRequest() = default;

    // True once a stop has been asked for. Must not block.
    virtual bool StopRequested() = 0;
};

// A stop request that answers true once a key has been pressed on the terminal of standard
// input (the terminal is put into single-key mode while the object lives and restored after).
// When standard input is not a terminal, any byte read from it, or its end, counts as the key.
std::unique_ptr<IStopRequest> CreateKeyPressStop();
