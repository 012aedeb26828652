// The log's time stamp: English month names whatever the locale, fixed widths.
#include "LogTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{

// Takes the year and month as people write them and turns them into the tm form, which counts
// years from 1900 and months from 0: December 2023 becomes 123 and 11. The weekday and day of the
// year stay 0, so a test must not depend on them.
std::tm Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time = {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(LogTime, FormatsEveryMonthInEnglishWithTwoDigitFields)
{
    const char* const expected[12] = {
        "January 01, 2024  00:00:00", "February 29, 2024  23:59:59", "March 09, 2024  09:05:02",
        "April 10, 2024  10:10:10",   "May 31, 1999  07:00:00",      "June 15, 2038  12:30:45",
        "July 04, 2000  00:00:01",    "August 08, 2008  08:08:08",   "September 30, 2023  18:00:00",
        "October 01, 2024  01:02:03", "November 11, 2011  11:11:11", "December 04, 2023  09:05:02",
    };
    // In the same order as the expected texts, one row for each month, so the loop index is also
    // the tm_mon being tried.
    const std::tm times[12] = {
        Time(2024, 1, 1, 0, 0, 0),      Time(2024, 2, 29, 23, 59, 59),
        Time(2024, 3, 9, 9, 5, 2),      Time(2024, 4, 10, 10, 10, 10),
        Time(1999, 5, 31, 7, 0, 0),     Time(2038, 6, 15, 12, 30, 45),
        Time(2000, 7, 4, 0, 0, 1),      Time(2008, 8, 8, 8, 8, 8),
        Time(2023, 9, 30, 18, 0, 0),    Time(2024, 10, 1, 1, 2, 3),
        Time(2011, 11, 11, 11, 11, 11), Time(2023, 12, 4, 9, 5, 2),
    };
    for (int month = 0; month < 12; ++month)
    {
        EXPECT_EQ(FormatLogTime(times[month]), expected[month]);
    }
}

TEST(LogTime, AMonthOutsideTheYearGivesTheEmptyText)
{
    // The valid range is 0 to 11, so -1 and 12 are the nearest values outside it and 1000 lies far
    // beyond.
    for (const int month : {-1, 12, 1000})
    {
        std::tm time = Time(2024, 1, 1, 0, 0, 0);
        // Set directly, because Time would take one off.
        time.tm_mon = month;
        EXPECT_EQ(FormatLogTime(time), "") << month;
    }
}

TEST(LogTime, StaysEnglishUnderAnotherLocale)
{
    // A null name only asks for the current locale. The answer is copied, as later setlocale calls
    // may overwrite the text it points to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "de_DE", "fr_FR"})
    {
        // A successful call also switches the locale, so the loop ends with the one found in
        // force. A failed call changes nothing, and the skip below needs no restoring.
        if (std::setlocale(LC_ALL, name) != nullptr)
        {
            found = name;
            break;
        }
    }
    if (found == nullptr)
    {
        GTEST_SKIP() << "no other locale installed; the month names are a fixed table";
    }
    const std::tm time = Time(2023, 12, 4, 9, 5, 2);
    char localName[64] = {};
    // strftime follows the locale, so this name serves as the control: if it still read
    // "December", the test would prove nothing about FormatLogTime.
    std::strftime(localName, sizeof(localName), "%B", &time);
    const std::string text = FormatLogTime(time);
    // Put back before the checks, so the other tests in this process run under the locale they
    // started with. Both texts have been made by now.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_NE(std::string(localName), "December") << found << " names months in English";
    EXPECT_EQ(text, "December 04, 2023  09:05:02") << found;
}

} // namespace
