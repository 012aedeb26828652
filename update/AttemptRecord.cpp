#include "AttemptRecord.h"

#include "FormatText.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

std::string NewAttemptId()
{
    uint8_t bytes[16] = {};
    size_t filled = 0;
    while (filled < sizeof bytes)
    {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
        {
            filled += static_cast<size_t>(got);
        }
        else if (errno != EINTR)
        {
            break; // no kernel random source: the id is as random as what came
        }
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    std::string id;
    for (size_t i = 0; i < sizeof bytes; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            id.push_back('-');
        }
        id += FormatText("%02x", static_cast<unsigned>(bytes[i]));
    }
    return id;
}

std::string UtcTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return FormatText("%s.%03dZ", text, static_cast<int>(millis));
}

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
    {
        return "";
    }
    return name;
}
