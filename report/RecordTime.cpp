#include "RecordTime.h"

#include "FormatText.h"

#include <chrono>

namespace
{

int Digits(const std::string& text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::chrono::year_month_day DateOfDay(std::int64_t day)
{
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

} // namespace

std::int64_t StampMs(const std::string& stamp)
{
    if (stamp.size() < 20 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T' ||
        stamp[13] != ':' || stamp[16] != ':' || stamp.back() != 'Z')
    {
        return kNoTime;
    }
    const int year = Digits(stamp, 0, 4);
    const int month = Digits(stamp, 5, 2);
    const int day = Digits(stamp, 8, 2);
    const int hour = Digits(stamp, 11, 2);
    const int minute = Digits(stamp, 14, 2);
    const int second = Digits(stamp, 17, 2);
    int millis = 0;
    if (stamp.size() == 24 && stamp[19] == '.')
    {
        millis = Digits(stamp, 20, 3);
    }
    else if (stamp.size() != 20)
    {
        return kNoTime;
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (year < 0 || millis < 0 || !date.ok() || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
    {
        return kNoTime;
    }
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
}

std::int64_t FloorDiv(std::int64_t value, std::int64_t by)
{
    return value / by - (value % by < 0 ? 1 : 0);
}

std::string DayText(std::int64_t day)
{
    const auto date = DateOfDay(day);
    return FormatText("%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::int64_t MonthOfDay(std::int64_t day)
{
    const auto date = DateOfDay(day);
    return static_cast<int>(date.year()) * 12 + static_cast<int>(unsigned(date.month())) - 1;
}

std::string TimeText(const std::string& stamp)
{
    if (stamp.size() < 19 || StampMs(stamp) == kNoTime)
    {
        return stamp;
    }
    std::string text = stamp.substr(0, 19);
    text[10] = ' ';
    return text;
}
