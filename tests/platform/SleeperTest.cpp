// The real sleeper really waits; a short wait shows it.
#include "Sleeper.h"

#include <gtest/gtest.h>

namespace
{

TEST(SystemSleeper, WaitsAtLeastTheTimeAsked)
{
    CSystemSleeper sleeper;
    const auto start = std::chrono::steady_clock::now();
    sleeper.Sleep(std::chrono::milliseconds(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));

    sleeper.Sleep(std::chrono::milliseconds(0));
    sleeper.Sleep(std::chrono::milliseconds(-5));
}

} // namespace
