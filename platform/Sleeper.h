// A pause that tests can replace, so that no test waits for real.
#pragma once

#include <chrono>

class ISleeper
{
public:
    virtual ~ISleeper() = default;

    // Returns after at least duration; at once for zero or less.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// Really sleeps.
class CSystemSleeper final : public ISleeper
{
public:
    void Sleep(std::chrono::milliseconds duration) override;
};
