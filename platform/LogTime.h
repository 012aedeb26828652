// The time stamp of the update log: the local time as "%B %d, %Y  %H:%M:%S" with the English
// month names, whatever the user's locale ("December 04, 2023  09:05:02").
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Gives the current local time; tests give a fixed one.
using LocalClock = std::function<std::tm()>;

// The current local time. A time the system cannot convert gives a month of -1.
std::tm LocalTimeNow();

// The time stamp of a broken-down time; the empty text when its month is not 0 to 11.
std::string FormatLogTime(const std::tm& time);
