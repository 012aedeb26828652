// The local time that tests of the update log stamp their lines with: December 04, 2023
// 09:05:02, and later by whole seconds.
#pragma once

#include <ctime>

inline std::tm LogTestTime(int secondsLater = 0)
{
    std::tm time = {};
    time.tm_year = 2023 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 4;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 2 + secondsLater;
    return time;
}
