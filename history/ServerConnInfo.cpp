#include "ServerConnInfo.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace
{

struct ConnInfoFree
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConnInfoOptions = std::unique_ptr<PQconninfoOption, ConnInfoFree>;

ConnInfoOptions Parse(const std::string& conninfo)
{
    char* message = nullptr;
    ConnInfoOptions options(PQconninfoParse(conninfo.c_str(), &message));
    // libpq's message may quote the string, which may hold a password: never shown.
    PQfreemem(message);
    return options;
}

// value as a conninfo value: quoted when it is empty or holds blanks, quotes or backslashes.
std::string Quoted(const std::string& value)
{
    if (!value.empty() && value.find_first_of(" \t\n'\\") == std::string::npos)
    {
        return value;
    }
    std::string text = "'";
    for (const char c : value)
    {
        if (c == '\'' || c == '\\')
        {
            text.push_back('\\');
        }
        text.push_back(c);
    }
    return text + "'";
}

std::string Shown(const PQconninfoOption* options)
{
    std::string text;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
    {
        if (option->val == nullptr)
        {
            continue;
        }
        const std::string keyword = option->keyword;
        // libpq marks what it never shows with "*" (password, sslpassword); the passphrase of a
        // client key is as secret with a libpq that does not mark it.
        const bool secret =
            (option->dispchar != nullptr && option->dispchar[0] == '*') || keyword == "sslpassword";
        const std::string value = secret ? "********" : option->val;
        text += (text.empty() ? "" : " ") + keyword + "=" + Quoted(value);
    }
    return text;
}

// The connect timeout to use: kServerConnectTimeout when none (or 0, "wait for ever") is given,
// and never more than kServerConnectTimeoutMax.
int ConnectTimeout(const char* given)
{
    int seconds = 0;
    if (given != nullptr)
    {
        const char* end = given + std::char_traits<char>::length(given);
        const auto [stop, error] = std::from_chars(given, end, seconds);
        if (error != std::errc() || stop != end)
        {
            seconds = 0;
        }
    }
    if (seconds <= 0)
    {
        seconds = kServerConnectTimeout;
    }
    return std::min(seconds, kServerConnectTimeoutMax);
}

} // namespace

bool ParseServerConnInfo(const std::string& conninfo, ServerConnInfo& info, std::string& error)
{
    const ConnInfoOptions options = Parse(conninfo);
    if (!options)
    {
        error = "the history server's connection string cannot be read: give libpq's "
                "\"host=... dbname=...\" or a postgresql:// URI";
        return false;
    }
    info = {};
    const char* timeout = nullptr;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
    {
        if (option->val == nullptr)
        {
            continue;
        }
        const std::string keyword = option->keyword;
        if (keyword == "password" && option->val[0] != '\0')
        {
            error = "the history server's connection string carries a password: put it in "
                    "PGPASSFILE or ~/.pgpass instead";
            return false;
        }
        if (keyword == "connect_timeout")
        {
            timeout = option->val;
            continue;
        }
        info.options.emplace_back(keyword, option->val);
    }
    const int seconds = ConnectTimeout(timeout);
    info.options.emplace_back("connect_timeout", std::to_string(seconds));
    info.bound = std::chrono::seconds(seconds);
    info.shown = Shown(options.get());
    return true;
}

std::string MaskedConnInfo(const std::string& conninfo)
{
    const ConnInfoOptions options = Parse(conninfo);
    return options ? Shown(options.get()) : "(unreadable connection string)";
}
