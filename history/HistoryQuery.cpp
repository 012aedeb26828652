#include "HistoryQuery.h"

#include "FormatText.h"

#include <charconv>

namespace
{

// Reads exactly digits decimal digits at pos.
bool ReadDigits(const std::string& text, size_t& pos, size_t digits, int& value)
{
    if (pos + digits > text.size())
    {
        return false;
    }
    for (size_t i = pos; i < pos + digits; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            return false;
        }
    }
    std::from_chars(text.data() + pos, text.data() + pos + digits, value);
    pos += digits;
    return true;
}

bool Expect(const std::string& text, size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c)
    {
        ++pos;
        return true;
    }
    return false;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::optional<std::string> ParseHistoryDate(const std::string& text)
{
    size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day))
    {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' '))
    {
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute))
        {
            return std::nullopt;
        }
        if (Expect(text, pos, ':') && !ReadDigits(text, pos, 2, second))
        {
            return std::nullopt;
        }
    }
    Expect(text, pos, 'Z');
    if (pos != text.size() || year < 1 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    {
        return std::nullopt;
    }
    return FormatText("%04d-%02d-%02dT%02d:%02d:%02d.000Z", year, month, day, hour, minute, second);
}
