// The connection string of a shared history server, in libpq's own forms ("host=… dbname=…" or
// "postgresql://…"), checked before use: it never carries a password (those come from
// PGPASSFILE or ~/.pgpass), and it always has a short connect timeout.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct ServerConnInfo
{
    // The keywords and values to connect with, as libpq parsed them.
    std::vector<std::pair<std::string, std::string>> options;
    // The same for people and logs: "host=/run/pg dbname=line user=station".
    std::string shown;
    // The most one conversation with the server may take, its connect over every host named
    // included: the connect timeout.
    std::chrono::seconds bound{3};
};

// The connect timeout when the string gives none, and the most one may ask for (seconds).
constexpr int kServerConnectTimeout = 3;
constexpr int kServerConnectTimeoutMax = 5;

// Parses conninfo. False with error set (one line, never quoting the string) when libpq cannot
// read it or when it carries a password.
bool ParseServerConnInfo(const std::string& conninfo, ServerConnInfo& info, std::string& error);

// A connection string for people: what libpq reads from it, every secret libpq takes in one
// (password, sslpassword and whatever else libpq itself marks as secret) as "********". A
// string libpq cannot read shows as "(unreadable connection string)".
std::string MaskedConnInfo(const std::string& conninfo);
