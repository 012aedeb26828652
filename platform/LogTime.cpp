#include "LogTime.h"

#include "FormatText.h"

namespace
{

// Fixed here rather than taken from the C library, which would follow the locale.
constexpr const char* kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

} // namespace

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local) == nullptr)
    {
        local = {};
        local.tm_mon = -1;
    }
    return local;
}

std::string FormatLogTime(const std::tm& time)
{
    if (time.tm_mon < 0 || time.tm_mon > 11)
    {
        return {};
    }
    // The year in a wider type: tm_year + 1900 can overflow an int.
    return FormatText("%s %02d, %lld  %02d:%02d:%02d", kMonthNames[time.tm_mon], time.tm_mday,
                      static_cast<long long>(time.tm_year) + 1900, time.tm_hour, time.tm_min,
                      time.tm_sec);
}
