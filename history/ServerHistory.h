// The history a line of stations shares: a table on a PostgreSQL server, reached through libpq.
// Records go in by attempt id: sending one again, or an older revision of it, changes nothing,
// so a record that was sent but not marked sent (connection dropped, program killed) is simply
// sent again. Every exchange has a deadline, so a server that stops answering cannot hold a
// station up for long.
#pragma once

#include "AttemptRecord.h"
#include "HistoryQuery.h"
#include "ServerConnInfo.h"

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
    // The version of the table's schema on the server: 0 when the table or its version is not
    // there yet, -1 with error set when it cannot be read.
    int SchemaVersion(std::string& error);
    // Makes the table, or brings an older one up to this program's schema.
    bool BringSchemaUp(std::string& error);

    ServerConnInfo m_server;
    pg_conn* m_conn = nullptr;
};
