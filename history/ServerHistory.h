// The history a line of stations shares: a table on a PostgreSQL server, reached through libpq.
// Records go in by attempt id: sending one again, or an older revision of it, changes nothing,
// so a record that was sent but not marked sent (connection dropped, program killed) is simply
// sent again. Each call's whole conversation (the connect over every host named, each statement,
// the commit) ends within the server's bound (ServerConnInfo::bound), so a server that lets the
// client in and never answers cannot hold a station up for long; a reading whose rows flow goes
// on as long as each next row comes within the bound.
#pragma once

#include "AttemptRecord.h"
#include "HistoryQuery.h"
#include "ServerConnInfo.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

class CServerHistory
{
public:
    // The table on the server; made (with its index) when missing.
    static constexpr char kTable[] = "lumo_update_history";

    explicit CServerHistory(ServerConnInfo server) : m_server(std::move(server)) {}
    ~CServerHistory() { Disconnect(); }
    CServerHistory(const CServerHistory&) = delete;
    CServerHistory& operator=(const CServerHistory&) = delete;

    const ServerConnInfo& Server() const { return m_server; }

    // Every later call gives up at deadline too (a reading and what goes before it within one
    // bound).
    void LimitTo(std::chrono::steady_clock::time_point deadline) { m_limit = deadline; }

    // Connects (when not connected) and makes the table when missing, or brings it up to this
    // program's schema. False with error set.
    bool Connect(std::string& error);
    bool IsConnected() const { return m_conn != nullptr; }
    void Disconnect();

    // Stores the records in one statement: all or none. False with error set; the
    // connection is then dropped.
    bool Send(const std::vector<AttemptRecord>& records, std::string& error);

    // The attempts that match, newest first, one call of row each as they arrive.
    bool Each(const HistoryFilter& filter, const HistoryRowFn& row, std::string& error);
    // The same, gathered.
    bool Read(const HistoryFilter& filter, std::vector<AttemptRecord>& records, std::string& error);

private:
    using Clock = std::chrono::steady_clock;

    // The end of a conversation that starts now.
    Clock::time_point Deadline() const;
    bool ConnectNow(std::string& error);
    // Connects to the hosts named in turn, each given its share of what is left until
    // m_deadline.
    bool ConnectToAHost(std::string& error);

    // The version of the table's schema on the server: 0 when the table or its version is not
    // there yet, -1 with error set when it cannot be read.
    int SchemaVersion(std::string& error);
    // Makes the table, or brings an older one up to this program's schema.
    bool BringSchemaUp(std::string& error);

    ServerConnInfo m_server;
    pg_conn* m_conn = nullptr;
    std::optional<Clock::time_point> m_limit;
    Clock::time_point m_deadline{}; // of the conversation in progress
};
