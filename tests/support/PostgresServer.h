// A PostgreSQL server of a test's own: initdb and pg_ctl from Debian's postgresql package, in a
// fresh folder, listening on a Unix socket in that folder and nowhere else. The server refuses
// to run as root, so under root (CI, this machine) it runs as nobody in a folder nobody owns.
#pragma once

#include <string>
#include <vector>

class CPostgresServer
{
public:
    // With a password, the user "lumo" must give it (scram-sha-256); without, trust.
    explicit CPostgresServer(std::string password = "");
    // Stops the server and removes its folder.
    ~CPostgresServer();
    CPostgresServer(const CPostgresServer&) = delete;
    CPostgresServer& operator=(const CPostgresServer&) = delete;

    // Makes the cluster (the first time) and starts the server. False with error set.
    bool Start(std::string& error);
    // Stops it (fast shutdown: connections are cut).
    bool Stop();

    // "host=<folder> port=5432 user=lumo dbname=postgres"
    std::string ConnInfo() const;
    const std::string& Folder() const { return m_folder; }
    // The server's own log.
    std::string Log() const;

    // Runs SQL as the test's superuser; the rows, each a list of texts (NULL as "<null>").
    // Throws std::runtime_error with the server's message when it fails.
    std::vector<std::vector<std::string>> Query(const std::string& sql) const;

private:
    // command run as the server's user.
    std::string AsServerUser(const std::string& command) const;

    std::string m_password;
    std::string m_folder;
    std::string m_bin;
    bool m_made = false;
    bool m_running = false;
};
