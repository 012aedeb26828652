// What a person who starts lumo-update meets of the recovery of spools that killed attempts left
// beside the log: files under spools' names that are no spools of ours, a second program that
// holds the log, and spools that come back in the order they were made.
#include "LogSpool.h"
#include "LumoUpdateRun.h"
#include "SimProcess.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Limits of the address space need a process without a sanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif

class StartWithSpools : public testing::Test
{
protected:
    void SetUp() override
    {
        // No unit: the run recovers the spools, then finds nothing to update.
        std::filesystem::create_directory(m_home / "units");
        std::filesystem::permissions(m_home / "units", std::filesystem::perms::owner_all);
    }

    // An attempt that wrote text to its spool and was then killed.
    void KilledAttempt(const std::string& text) const
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            CLogSpool spool("Vantor Plus Display Update", LocalTimeNow,
                            [this] { return m_home.Path(); });
            spool.OpenLog();
            spool.WriteLog(text);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // The name of a spool made at second n, as this program names them.
    static std::string SpoolName(int n)
    {
        char name[80];
        std::snprintf(name, sizeof name, ".TQUpdate.log.%020lld.%010d.%010d.spool",
                      1700000000000000000LL + n * 1000000000LL, 4242, 0);
        return name;
    }

    std::vector<std::string> Spools() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_home.Path()))
        {
            if (entry.path().extension() == ".spool")
            {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    std::string Log() const { return ReadFileText(m_home / "TQUpdate.log"); }

    // lumo-update's output lines that start with "Log: ".
    static std::vector<std::string> LogLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
        {
            if (line.rfind("Log: ", 0) == 0)
            {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // lumo-update run in a shell that first runs prefix (a limit).
    CommandResult Run(const std::string& prefix = "") const
    {
        std::string command = prefix + " env";
        for (const std::string& variable : LumoUpdateEnvironment(m_home))
        {
            command += " " + variable;
        }
        return RunCommand(command + " timeout 120 " LUMO_UPDATE " </dev/null 2>&1");
    }

    CTestFolder m_home;
};

TEST_F(StartWithSpools, WhatIsNoSpoolOfOursIsLeftAloneWithOneLineAndNeverReadIntoTheLog)
{
    CTestFolder elsewhere;
    const std::filesystem::path secret = elsewhere / "secret";
    std::ofstream(secret) << "root-only secret\n";
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read);
    std::filesystem::create_symlink(secret, m_home / SpoolName(1));
    std::filesystem::create_symlink("/dev/zero", m_home / SpoolName(2));
    ASSERT_EQ(::mkfifo((m_home / SpoolName(3)).c_str(), 0600), 0);
    {
        std::ofstream big(m_home / SpoolName(4), std::ios::binary);
        big << kSpoolHeader << "a line\n";
    }
    std::filesystem::resize_file(m_home / SpoolName(4), 600u << 20);
    std::ofstream(m_home / SpoolName(5)) << "December 04, 2023  09:05:02 - forged line\n";
    KilledAttempt("the killed attempt's line");

    // Within a memory far below the 600 MiB file.
    const CommandResult run = Run(kCanLimitMemory ? "ulimit -v 400000;" : "");
    const auto said = LogLines(run.output);
    const auto left = [this](int n, const std::string& why)
    { return "Log: left " + (m_home / SpoolName(n)).string() + " alone: " + why; };
    EXPECT_EQ(said, (std::vector<std::string>{
                        left(1, "it is a symbolic link"),
                        left(2, "it is a symbolic link"),
                        left(3, "it is not a regular file"),
                        left(4, "it is larger than 64 KiB, more than one attempt's lines"),
                        left(5, "it does not start with the first line of a spool"),
                        "Log: " + (m_home / "TQUpdate.log").string(),
                    }))
        << run.output;

    const std::string log = Log();
    EXPECT_NE(log.find(" - Recovered after a stop: the lines below were left in "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the killed attempt's line\n"), std::string::npos) << log;
    for (const char* foreign : {"secret", "forged", "a line"})
    {
        EXPECT_EQ(log.find(foreign), std::string::npos) << foreign << "\n" << log;
    }
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_LT(log.size(), 4096u);
    EXPECT_EQ(Spools().size(), 5u) << "every refused file is still there";
    EXPECT_TRUE(std::filesystem::is_symlink(m_home / SpoolName(1)));
    EXPECT_TRUE(std::filesystem::is_fifo(m_home / SpoolName(3)));
    EXPECT_EQ(ReadFileText(secret), "root-only secret\n");
}

TEST_F(StartWithSpools, ALogHeldByAnotherProgramCostsOneWaitAndTheSpoolsComeBackInOrderLater)
{
    const std::vector<std::string> texts = {"first killed", "second killed", "third killed",
                                            "fourth killed"};
    for (const std::string& text : texts)
    {
        KilledAttempt(text);
    }
    // A second program takes the log's lock and keeps it.
    CSimProcess holder;
    ASSERT_TRUE(holder.Start("/bin/sh", {"-c", "exec 9>>'" + (m_home / "TQUpdate.log").string() +
                                                   "' && flock -n 9 && echo locked && exec "
                                                   "sleep 300"}));
    ASSERT_EQ(holder.FirstLine(), "locked");

    const auto start = std::chrono::steady_clock::now();
    CommandResult run = Run();
    const auto waited = std::chrono::steady_clock::now() - start;
    // One wait for the whole recovery, not one for each of the four spools.
    EXPECT_LT(waited, 3 * kLogLockWait);
    const auto said = LogLines(run.output);
    ASSERT_FALSE(said.empty()) << run.output;
    EXPECT_EQ(said[0], "Log: the spools of earlier attempts in " + m_home.Path().string() +
                           " wait for a later start: another program holds " +
                           (m_home / "TQUpdate.log").string())
        << run.output;
    EXPECT_EQ(said.size(), 2u) << "and one for this run's own log\n" << run.output;
    EXPECT_EQ(Spools().size(), texts.size());
    holder.Stop(SIGKILL);

    run = Run();
    EXPECT_EQ(LogLines(run.output),
              std::vector<std::string>{"Log: " + (m_home / "TQUpdate.log").string()})
        << run.output;
    EXPECT_TRUE(Spools().empty());
    const std::string log = Log();
    std::size_t at = 0;
    for (const std::string& text : texts)
    {
        const std::size_t marker = log.find(" - Recovered after a stop: ", at);
        const std::size_t line = log.find(" - " + text + "\n", at);
        ASSERT_NE(line, std::string::npos) << text << " in order\n" << log;
        EXPECT_LT(marker, line) << log;
        at = line;
    }
}

} // namespace
