// Texts the history takes from people: the date of --since, and the connection string of a
// shared server, which must never carry a password nor show one.
#include "HistoryQuery.h"
#include "ServerConnInfo.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>

namespace
{

// Each pair holds a text and the form it must parse to, with nullptr for a text that must be
// refused. Whatever precision is given, the result has one fixed width with milliseconds and Z,
// the form MadeUpRecord uses for startedAt; missing parts become zero, so "2026-12-16T15:39" ends
// in 15:39:00.000Z.
TEST(HistoryDate, ReadsUtcDatesAndTimesAndRefusesTheRest)
{
    // The leap-day rows cover the whole Gregorian rule: 2024 divides by 4 and has a 29 February,
    // 2026 does not, and 2100 divides by 4 but is a century not divisible by 400, so it is
    // refused.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-16", "2026-12-16T00:00:00.000Z"},
        {"2026-12-16T15:39", "2026-12-16T15:39:00.000Z"},
        {"2026-12-16 15:39:04", "2026-12-16T15:39:04.000Z"},
        {"2026-12-16T15:39:04Z", "2026-12-16T15:39:04.000Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2026-02-29", nullptr},
        {"2100-02-29", nullptr},
        {"2026-13-01", nullptr},
        {"2026-12-32", nullptr},
        {"2026-12-16T24:00", nullptr},
        {"2026-12-16T15:60", nullptr},
        {"2026-12-16T15", nullptr},
        {"2026-12-16x", nullptr},
        {"16.12.2026", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
        {"2026-1-16", nullptr},
    };
    for (const auto& [text, stored] : cases)
    {
        const auto parsed = ParseHistoryDate(text);
        if (stored == nullptr)
        {
            EXPECT_FALSE(parsed) << text;
        }
        else
        {
            // A date refused by mistake compares as "nothing" and fails with its text, where
            // reading an empty result directly would be undefined.
            EXPECT_EQ(parsed.value_or("nothing"), stored) << text;
        }
    }
}

// Gives the value of the first option with this keyword. An absent keyword and an empty value both
// come back as "".
std::string Option(const ServerConnInfo& info, const std::string& keyword)
{
    const auto it = std::find_if(info.options.begin(), info.options.end(),
                                 [&](const auto& option) { return option.first == keyword; });
    return it == info.options.end() ? "" : it->second;
}

TEST(ServerConnInfo, TakesLibpqFormsWithAShortConnectTimeout)
{
    struct Case
    {
        const char* conninfo;
        const char* timeout;
        std::vector<std::string> shown; // parts of the text for people
    };
    // The timeouts cover each way the value is settled: missing or 0 gives 3, 2 is kept, and 60 is
    // cut to 5. Zero needs its own row because libpq takes it as waiting without limit.
    const Case cases[] = {
        {"host=db.line dbname=history user=station sslmode=verify-full",
         "3",
         {"host=db.line", "dbname=history", "user=station", "sslmode=verify-full"}},
        {"postgresql://station@db.line:5433/history?sslmode=require",
         "3",
         {"host=db.line", "port=5433", "dbname=history", "user=station", "sslmode=require"}},
        {"host=/run/pg connect_timeout=2", "2", {"host=/run/pg"}},
        {"host=/run/pg connect_timeout=60", "5", {"host=/run/pg"}},
        {"host=/run/pg connect_timeout=0", "3", {"host=/run/pg"}},
        {"host='/run/my pg'", "3", {"host='/run/my pg'"}},
    };
    for (const Case& c : cases)
    {
        ServerConnInfo info;
        std::string error;
        ASSERT_TRUE(ParseServerConnInfo(c.conninfo, info, error)) << c.conninfo << ": " << error;
        EXPECT_EQ(Option(info, "connect_timeout"), c.timeout) << c.conninfo;
        EXPECT_EQ(std::to_string(info.bound.count()), c.timeout)
            << c.conninfo << ": the whole conversation within the connect timeout";
        for (const std::string& part : c.shown)
        {
            // Looks for each part separately, so the order of the options and any further ones in
            // the text are left free.
            EXPECT_NE(info.shown.find(part), std::string::npos) << info.shown << " lacks " << part;
        }
    }
}

TEST(ServerConnInfo, RefusesAPasswordWithoutEverQuotingIt)
{
    // One password in each place it can stand: a plain keyword value, the user part of a URI, and
    // a quoted value.
    for (const char* conninfo :
         {"host=db.line dbname=history password=Sekr1t-pw", "postgresql://station:Sekr1t-pw@db/h",
          "host=db password='Sekr1t-pw' sslmode=require"})
    {
        ServerConnInfo info;
        std::string error;
        EXPECT_FALSE(ParseServerConnInfo(conninfo, info, error)) << conninfo;
        // The refusal has to name PGPASSFILE, the environment variable through which libpq finds a
        // password file.
        EXPECT_NE(error.find("PGPASSFILE"), std::string::npos) << error;
        // Searching for the front part alone also catches a password that was cut short, for
        // instance at its hyphen.
        EXPECT_EQ(error.find("Sekr1t"), std::string::npos) << error;
        const std::string shown = MaskedConnInfo(conninfo);
        EXPECT_EQ(shown.find("Sekr1t"), std::string::npos) << shown;
        // The mask is eight asterisks for a password of nine characters, so it does not give the
        // length away. The URI's password must show up under its keyword too.
        EXPECT_NE(shown.find("password=********"), std::string::npos) << shown;
    }
    // Text libpq cannot read may hold a password anywhere: it is never repeated.
    ServerConnInfo info;
    std::string error;
    // "Sekr1t-pw" has no equals sign, so libpq cannot parse the string and nothing tells which
    // part is secret.
    EXPECT_FALSE(ParseServerConnInfo("host=db Sekr1t-pw", info, error));
    EXPECT_EQ(error.find("Sekr1t"), std::string::npos) << error;
    EXPECT_EQ(MaskedConnInfo("host=db Sekr1t-pw"), "(unreadable connection string)");
}

TEST(ServerConnInfo, MasksEverySecretLibpqTakesInEveryForm)
{
    // The keywords libpq itself never shows, and the client key's passphrase.
    std::vector<std::string> secrets = {"sslpassword"};
    // libpq allocates this array, ends it with a null keyword and returns null when memory runs
    // out. It must be released with PQconninfoFree.
    PQconninfoOption* defaults = PQconndefaults();
    ASSERT_NE(defaults, nullptr);
    for (const PQconninfoOption* option = defaults; option->keyword != nullptr; ++option)
    {
        // libpq marks password fields with a dispchar of "*". Asking it for the list brings secret
        // keywords of the installed libpq into the test without naming them here.
        if (option->dispchar != nullptr && option->dispchar[0] == '*')
        {
            // Copies the keyword, since the array is freed before the list is used. A repeated
            // sslpassword would only repeat its cases.
            secrets.emplace_back(option->keyword);
        }
    }
    PQconninfoFree(defaults);
    // The first URI carries two secrets at once; the second has one between other parameters,
    // where masking must stop at the ampersand.
    std::vector<std::string> conninfos = {
        "postgresql://station:Sekr1t-pw@db/line?sslpassword=Sekr1t-key",
        "postgresql://db/line?sslmode=require&sslpassword=Sekr1t-key&application_name=x"};
    for (const std::string& keyword : secrets)
    {
        conninfos.push_back("host=db dbname=line " + keyword + "=Sekr1t-" + keyword);
        conninfos.push_back("postgresql://db/line?" + keyword + "=Sekr1t-" + keyword);
    }
    for (const std::string& conninfo : conninfos)
    {
        const std::string shown = MaskedConnInfo(conninfo);
        EXPECT_EQ(shown.find("Sekr1t"), std::string::npos) << shown;
        EXPECT_NE(shown.find("=********"), std::string::npos) << shown;
        // Expected for the URIs as well, so masked text comes out in keyword form whichever form
        // went in.
        EXPECT_NE(shown.find("host=db"), std::string::npos) << "the rest stays readable: " << shown;
    }
    // A key's passphrase may be given (there is no file for it), and is never shown.
    ServerConnInfo info;
    std::string error;
    ASSERT_TRUE(
        ParseServerConnInfo("host=db sslcert=c sslkey=k sslpassword=Sekr1t-key", info, error))
        << error;
    // This text comes from ParseServerConnInfo, not from a direct MaskedConnInfo call, so its
    // masking is checked separately.
    EXPECT_EQ(info.shown.find("Sekr1t"), std::string::npos) << info.shown;
    EXPECT_NE(info.shown.find("sslpassword=********"), std::string::npos) << info.shown;
}

} // namespace
