/*
 * Runs a throwaway PostgreSQL cluster in a temporary folder, driven by initdb and pg_ctl and
 * reached only through a Unix socket in that same folder. The first Start creates the cluster and
 * later ones reuse its data, so a test can stop and start the server without losing tables. Start
 * and Stop report failure by their result, while the constructor and Query throw. When the tests
 * run as root, the server programs are switched to an unprivileged user.
 */
#include "PostgresServer.h"

#include "RunCommand.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace
{

// PostgreSQL refuses to run as root, so a root test run hands the cluster to this account.
constexpr char kServerUser[] = "nobody";
constexpr char kServerGroup[] = "nogroup";

// The newest installed server's programs.
std::string ServerBinFolder()
{
    std::string best;
    std::error_code error;
    // With the error code given, a missing folder yields no entries instead of an exception; the
    // result stays empty and Start reports it. Paths are compared as text, so 16 wins over 15.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
    {
        const std::string bin = (entry.path() / "bin").string();
        if (std::filesystem::exists(bin + "/initdb") && bin > best)
        {
            best = bin;
        }
    }
    return best;
}

} // namespace

CPostgresServer::CPostgresServer(std::string password) : m_password(std::move(password))
{
    std::string pattern = "/tmp/lumo-pg-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_folder = pattern;
    m_bin = ServerBinFolder();
}

CPostgresServer::~CPostgresServer()
{
    // The server has to be down before its files are deleted. The error code keeps remove_all from
    // throwing out of the destructor.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string CPostgresServer::AsServerUser(const std::string& command) const
{
    if (::geteuid() != 0)
    {
        return command;
    }
    // The prefix covers a single program only: anything after a ; or && in command would still run
    // as root.
    return std::string("setpriv --reuid=") + kServerUser + " --regid=" + kServerGroup +
           " --clear-groups -- " + command;
}

bool CPostgresServer::Start(std::string& error)
{
    if (m_bin.empty())
    {
        error = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb): run "
                "scripts/bootstrap.sh";
        return false;
    }
    if (!m_made)
    {
        std::string auth = "--auth=trust";
        // An empty password means trust, where any local connection is accepted. Otherwise initdb
        // reads the password from a file, which keeps it off the command line.
        if (!m_password.empty())
        {
            std::ofstream(m_folder + "/pw") << m_password << "\n";
            auth = "--auth=scram-sha-256 --pwfile=" + m_folder + "/pw";
        }
        // This comes after the password file is written, so that the server user owns it too and
        // can create data in a folder mkdtemp opened to its owner alone.
        if (::geteuid() == 0)
        {
            RunCommand(std::string("chown -R ") + kServerUser + ":" + kServerGroup + " " +
                       m_folder);
        }
        const CommandResult made =
            RunCommand(AsServerUser(m_bin + "/initdb -D " + m_folder + "/data -U lumo -E UTF8 " +
                                    "--locale=C --no-sync " + auth + " 2>&1"));
        // The password file is removed whether or not initdb succeeded; removing one that was
        // never written is no error.
        std::filesystem::remove(m_folder + "/pw");
        if (made.status != 0)
        {
            error = "initdb failed: " + made.output;
            return false;
        }
        m_made = true;
    }
    // With listen_addresses empty there is no TCP port, and 5432 merely names the socket file in
    // the folder, so several servers can run side by side. -w waits until the server accepts
    // connections, for up to 120 seconds.
    const CommandResult started =
        RunCommand(AsServerUser(m_bin + "/pg_ctl -D " + m_folder + "/data -l " + m_folder +
                                "/server.log -w -t 120 -o \"-k " + m_folder +
                                " -p 5432 -c listen_addresses='' -c fsync=off\" start 2>&1"));
    if (started.status != 0)
    {
        error = "pg_ctl start failed: " + started.output + Log();
        return false;
    }
    m_running = true;
    return true;
}

bool CPostgresServer::Stop()
{
    if (!m_running)
    {
        return true;
    }
    const CommandResult stopped = RunCommand(
        AsServerUser(m_bin + "/pg_ctl -D " + m_folder + "/data -m fast -w -t 120 stop 2>&1"));
    // A failed stop leaves m_running true, so a later call, at the latest the destructor's, tries
    // again.
    m_running = stopped.status != 0;
    return !m_running;
}

std::string CPostgresServer::ConnInfo() const
{
    // A host that begins with a slash is taken by libpq as a socket folder. The password is left
    // out; Query adds it for itself.
    return "host=" + m_folder + " port=5432 user=lumo dbname=postgres";
}

std::string CPostgresServer::Log() const
{
    std::ifstream in(m_folder + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::vector<std::string>> CPostgresServer::Query(const std::string& sql) const
{
    std::string conninfo = ConnInfo();
    if (!m_password.empty())
    {
        conninfo += " password=" + m_password;
    }
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK)
    {
        // The text belongs to the connection, so it is copied before PQfinish frees it. A failed
        // connection needs PQfinish as well.
        const std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to the test's server: " + message);
    }
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr); // "does not exist, skipping"
    // Given several statements, PQexec returns the result of the last one only. A command without
    // rows ends as an empty list.
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    {
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        throw std::runtime_error(sql + ": " + message);
    }
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < PQntuples(result); ++row)
    {
        std::vector<std::string> fields;
        for (int column = 0; column < PQnfields(result); ++column)
        {
            // The marker keeps a null apart from an empty string, since PQgetvalue returns "" for
            // both.
            fields.push_back(
                PQgetisnull(result, row, column) != 0 ? "<null>" : PQgetvalue(result, row, column));
        }
        rows.push_back(std::move(fields));
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}
