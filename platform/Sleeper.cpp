/*
 * Blocks only the calling thread, through the standard library's sleep_for.
 */
#include "Sleeper.h"

#include <thread>

void CSystemSleeper::Sleep(std::chrono::milliseconds duration)
{
    if (duration > std::chrono::milliseconds::zero())
    {
        std::this_thread::sleep_for(duration);
    }
}
