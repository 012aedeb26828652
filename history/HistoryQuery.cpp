/*
 * Turns the texts a user gives for date, unit and outcome into filter values, and the chosen
 * outcome into an SQL condition. The date reader moves a single position through the text with two
 * small helpers and checks ranges only once the whole shape has been read. Texts that do not fit
 * are reported by the return value alone, so the caller has to word the message.
 */
#include "HistoryQuery.h"

#include "FormatText.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace
{

// Reads exactly digits decimal digits at pos.
bool ReadDigits(const std::string& text, size_t& pos, size_t digits, int& value)
{
    // Too short a text fails here, before any character is read. pos moves only on success.
    if (pos + digits > text.size())
    {
        return false;
    }
    // Every character is checked first because from_chars would accept a minus sign and would stop
    // quietly at a letter. After this loop its result needs no check: the callers ask for at most
    // 4 digits, which fit an int.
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
    // On a mismatch pos stays where it was, so the call also serves to test for an optional
    // character.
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
    // 2024 and 2000 are leap years, 1900 is not. month must already be within 1 to 12, as it
    // indexes the table.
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
        // Without a second colon the seconds stay 0; with one, two digits must follow.
        if (Expect(text, pos, ':') && !ReadDigits(text, pos, 2, second))
        {
            return std::nullopt;
        }
    }
    // The result is ignored because the Z is optional. Whatever else is left over makes pos differ
    // from the size below.
    Expect(text, pos, 'Z');
    // The order matters: month is tested before DaysInMonth uses it as an index.
    if (pos != text.size() || year < 1 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    {
        return std::nullopt;
    }
    // Parts not given are written as zeros: "2026-12-16" becomes "2026-12-16T00:00:00.000Z".
    return FormatText("%04d-%02d-%02dT%02d:%02d:%02d.000Z", year, month, day, hour, minute, second);
}

bool ParseHistoryUnit(const std::string& text, HistoryFilter& filter)
{
    static constexpr std::string_view kSerial = "serial:";
    static constexpr std::string_view kPath = "path:";
    // A path that itself begins with "serial:" can only be given behind "path:".
    if (text.starts_with(kSerial))
    {
        filter.unit = text.substr(kSerial.size());
        filter.unitMatch = HistoryUnitMatch::Serial;
    }
    else if (text.starts_with(kPath))
    {
        filter.unit = text.substr(kPath.size());
        filter.unitMatch = HistoryUnitMatch::Path;
    }
    else
    {
        filter.unit = text;
        filter.unitMatch = HistoryUnitMatch::SerialOrPath;
    }
    // The filter is already changed when this returns false, as for a bare "serial:", so it must
    // not be used then.
    return !filter.unit.empty();
}

bool ParseHistoryOutcome(const std::string& text, HistoryFilter& filter)
{
    static constexpr std::pair<std::string_view, HistoryOutcome> kWords[] = {
        {"updated", HistoryOutcome::Updated},
        {"failed", HistoryOutcome::Failed},
        {"refused", HistoryOutcome::Refused},
        {"unfinished", HistoryOutcome::Unfinished},
    };
    for (const auto& [word, outcome] : kWords)
    {
        // The words must match exactly; "Updated" falls through to the number and fails there.
        if (text == word)
        {
            filter.outcome = outcome;
            return true;
        }
    }
    int code = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), code);
    // The whole text must be one number: "6" passes, while "12x" stops early, "300" is too large
    // and "-1" is negative. The filter is untouched on failure.
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || code < 0 ||
        code > 255)
    {
        return false;
    }
    filter.outcome = HistoryOutcome::Code;
    filter.resultCode = code;
    return true;
}

std::string OutcomeCondition(const HistoryFilter& filter)
{
    // No condition contains OR, so each can be joined to others with AND without brackets. An
    // unfinished attempt has NULL as its result.
    switch (filter.outcome)
    {
    case HistoryOutcome::Any:
        break;
    case HistoryOutcome::Updated:
        return "result_code = 0";
    case HistoryOutcome::Failed:
        return "result_code IS NOT NULL AND result_code NOT IN (0, 5)";
    case HistoryOutcome::Refused:
        return "result_code = 5";
    case HistoryOutcome::Unfinished:
        return "result_code IS NULL";
    case HistoryOutcome::Code:
        // A number this program parsed (0-255), not text from outside.
        return "result_code = " + std::to_string(filter.resultCode);
    }
    return "1 = 1";
}

HistoryRowFn GatherInto(std::vector<AttemptRecord>& records)
{
    records.clear();
    // The reader refers to records, which must outlive it. Records are emptied when the reader is
    // made, not at each reading, so using one reader twice appends.
    return [&records](const AttemptRecord& record)
    {
        records.push_back(record);
        return true;
    };
}
