// lumo-update --watch run as a production line runs it: display-unit-sim units, one process
// each, appear in the watched folder and disappear from it while the station runs.
#include "LumoUpdateRun.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char kSuccess[] = "Successfully updated the Vantor Plus Display.";

class Station : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_folder / "units");
        std::filesystem::permissions(m_folder / "units", std::filesystem::perms::owner_all);
    }

    // Plugs in the unit name: a simulator serving it alone, with options.
    void Plug(const std::string& name, std::vector<std::string> options = {})
    {
        auto& sim = m_units[name];
        sim = std::make_unique<CSimProcess>();
        std::vector<std::string> args = {"--dir", (m_folder / "units").string(), "--name", name};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(sim->Start(DISPLAY_UNIT_SIM, args));
        ASSERT_EQ(sim->FirstLine().rfind("ready:", 0), 0U) << sim->Errors();
    }

    // Unplugs it: the simulator ends and its socket goes.
    void Unplug(const std::string& name)
    {
        EXPECT_EQ(m_units.at(name)->Stop(SIGTERM), 0);
        m_units.erase(name);
    }

    std::string Path(const std::string& name) const
    {
        return "sim:" + (m_folder / "units" / name).string();
    }

    void StartStation(const std::string& options = "", const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = LumoUpdateEnvironment(m_folder);
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(LUMO_UPDATE);
        args.push_back("--watch");
        if (!options.empty())
        {
            args.push_back(options);
        }
        ASSERT_TRUE(m_station.Start("/usr/bin/env", args));
    }

    // Reads the station's lines until line has come times times in all; false when it does not
    // come (within the process helper's generous bound for each line).
    bool WaitFor(const std::string& line, std::size_t times = 1)
    {
        while (Count(line) < times)
        {
            const std::string next = m_station.NextLine();
            if (next.empty())
            {
                return false;
            }
            m_output += next + "\n";
        }
        return true;
    }

    // With the unit "present" plugged in and the station started: it is updated, then "later"
    // plugged in while the station runs, then "later" unplugged and plugged back in is updated
    // again.
    void UpdatesPresentThenLaterTwice()
    {
        ASSERT_TRUE(WaitFor(Path("present") + ": updated  " + kSuccess)) << m_output;
        Plug("later");
        ASSERT_TRUE(WaitFor(Path("later") + ": updated  " + kSuccess)) << m_output;
        Unplug("later");
        ASSERT_TRUE(WaitFor(Path("later") + ": left")) << m_output;
        Plug("later");
        ASSERT_TRUE(WaitFor(Path("later") + ": updated  " + kSuccess, 2)) << m_output;
    }

    // Waits (within a generous bound) until the station's standard error holds text.
    bool ErrorsSay(const std::string& text) const
    {
        for (int wait = 0; wait < 600; ++wait)
        {
            if (m_station.Errors().find(text) != std::string::npos)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Reads the station's lines until one that starts with head; that line, empty when none came.
    std::string WaitForStart(const std::string& head)
    {
        for (;;)
        {
            const std::string next = m_station.NextLine();
            if (next.empty())
            {
                return {};
            }
            m_output += next + "\n";
            if (next.rfind(head, 0) == 0)
            {
                return next;
            }
        }
    }

    // Interrupts the station (unless that is done) and reads the rest of what it says; its exit
    // status.
    int Interrupt(bool signal = true)
    {
        if (signal)
        {
            m_station.Signal(SIGINT);
        }
        for (std::string line = m_station.NextLine(); !line.empty(); line = m_station.NextLine())
        {
            m_output += line + "\n";
        }
        return m_station.Wait();
    }

    std::size_t Count(const std::string& line) const
    {
        std::size_t count = 0;
        std::istringstream in(m_output);
        for (std::string one; std::getline(in, one);)
        {
            count += one == line ? 1 : 0;
        }
        return count;
    }

    std::string Log() const { return ReadFileText(m_folder / "TQUpdate.log"); }

    std::size_t LogCount(const std::string& text) const
    {
        const std::string log = Log();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + text.size()))
        {
            ++count;
        }
        return count;
    }

    CTestFolder m_folder;
    std::map<std::string, std::unique_ptr<CSimProcess>> m_units;
    CSimProcess m_station;
    std::string m_output;
};

TEST_F(Station, UpdatesEachUnitOncePerConnection)
{
    Plug("present");
    StartStation();
    ASSERT_NO_FATAL_FAILURE(UpdatesPresentThenLaterTwice());

    EXPECT_EQ(Interrupt(), 0) << m_station.Errors();
    EXPECT_EQ(Count(Path("present") + ": arrived"), 1U) << m_output;
    EXPECT_EQ(Count(Path("later") + ": arrived"), 2U) << m_output;
    EXPECT_NE(m_output.find("Station: 3 attempts, 3 updated, 0 failed; interrupted"),
              std::string::npos)
        << m_output;
    // Each attempt's block is in the log, whole.
    EXPECT_EQ(LogCount("Vantor Plus Display Update: Version: 7.11\n"), 3U) << Log();
    EXPECT_EQ(LogCount(std::string(kSuccess) + "\n"), 3U) << Log();
}

TEST_F(Station, SaysOnlyWhatIsTrueOfALogAndAHistoryWithoutAPlace)
{
    std::ofstream(m_folder / "a-file") << "not a folder";
    Plug("present");
    for (const auto& home : {m_folder / "no-home", m_folder / "a-file" / "home"})
    {
        m_output.clear();
        StartStation("", {"HOME=" + home.string()});
        ASSERT_TRUE(WaitFor(Path("present") + ": updated  " + kSuccess)) << m_output;
        EXPECT_EQ(Interrupt(), 0) << m_station.Errors();
        const std::string said = m_output + m_station.Errors();
        EXPECT_FALSE(std::filesystem::exists(home)) << said;
        EXPECT_NE(said.find("not recorded in full"), std::string::npos) << said;
        EXPECT_EQ(said.find("Log: /"), std::string::npos) << "no log was written: " << said;
    }
}

TEST_F(Station, AFailedAndAVanishedUnitHaveTheirLinesAndTheStationGoesOn)
{
    StartStation();
    Plug("wrong", {"--type", "1"});
    ASSERT_FALSE(WaitForStart(Path("wrong") + ": failed (5)").empty()) << m_output;
    // Fails after the first one did: the first keeps the status.
    Plug("vanishing", {"--vanish-at", "300"});
    ASSERT_TRUE(WaitFor(Path("vanishing") + ": arrived")) << m_output;
    Plug("good");
    ASSERT_TRUE(WaitFor(Path("good") + ": updated  " + kSuccess)) << m_output;

    const int status = Interrupt();
    std::string wrong;
    std::string vanished;
    std::istringstream in(m_output);
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind(Path("wrong") + ": failed (", 0) == 0)
        {
            wrong = line;
        }
        if (line.rfind(Path("vanishing") + ": failed (", 0) == 0)
        {
            vanished = line;
        }
    }
    EXPECT_EQ(wrong.rfind(Path("wrong") + ": failed (5)", 0), 0U) << m_output;
    EXPECT_FALSE(vanished.empty()) << m_output;
    EXPECT_NE(m_output.find("Station: 3 attempts, 1 updated, 2 failed"), std::string::npos)
        << m_output;
    // The first attempt that failed gives the status.
    EXPECT_EQ(vanished.rfind(Path("vanishing") + ": failed (5)", 0), std::string::npos) << m_output;
    EXPECT_EQ(status, 5) << m_output;
    EXPECT_EQ(LogCount("Vantor Plus Display Update: Version: 7.11\n"), 3U) << Log();
}

TEST_F(Station, AnInterruptEndsTheAttemptInFlightAsInterruptedAndStartsNoOther)
{
    Plug("slow", {"--no-reply", "2"});
    StartStation("--yes");
    ASSERT_TRUE(WaitFor(Path("slow") + ": Sending Splash Screen Bitmap to Vantor Plus Display..."))
        << m_output;
    m_station.Signal(SIGINT);
    Plug("after"); // plugged in while the station stops: not started
    EXPECT_EQ(Interrupt(false), 6) << m_output << m_station.Errors();
    EXPECT_EQ(Count(Path("after") + ": arrived"), 0U) << m_output;
    EXPECT_NE(m_output.find(Path("slow") + ": failed (6)"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("Station: 1 attempt, 0 updated, 1 failed; interrupted"),
              std::string::npos)
        << m_output;
    EXPECT_NE(Log().find(" - The update was interrupted before it was complete.\n"),
              std::string::npos)
        << Log();
}

// A socket in the units folder that the test listens on, bound by user uid (the test's own
// when it cannot be another); nobody ever answers on it. Taken says whether anyone connected.
class CPlantedSocket
{
public:
    CPlantedSocket(const std::filesystem::path& path, uid_t uid)
        : m_fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Bound by a child of that user, so that the socket file is that user's.
        const pid_t child = ::fork();
        if (child == 0)
        {
            const bool bound =
                (uid == ::geteuid() || ::setuid(uid) == 0) &&
                ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::_exit(bound ? 0 : 1);
        }
        int status = 1;
        ::waitpid(child, &status, 0);
        m_listening = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::listen(m_fd, 64) == 0;
    }
    ~CPlantedSocket() { ::close(m_fd); }
    bool Listening() const { return m_listening; }
    bool Taken() const
    {
        const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            ::close(connection);
        }
        return connection >= 0;
    }

private:
    int m_fd;
    bool m_listening = false;
};

TEST_F(Station, AUnitThatIsServedButSilentArrivesAndItsAttemptFails)
{
    // Its socket takes connections, and nobody answers on them: a unit left hung.
    CPlantedSocket silent(m_folder / "units" / "silent", ::geteuid());
    ASSERT_TRUE(silent.Listening());
    StartStation("--yes");
    EXPECT_TRUE(WaitFor(Path("silent") + ": arrived")) << m_output;
    EXPECT_FALSE(WaitForStart(Path("silent") + ": failed (").empty()) << m_output;
    EXPECT_NE(Interrupt(), 0) << m_output;
    EXPECT_NE(m_output.find("Station: 1 attempt, 0 updated, 1 failed"), std::string::npos)
        << m_output;
}

TEST_F(Station, AUnitThatCameBackAndLeftAgainDuringItsAttemptIsNotStartedAgain)
{
    Plug("slow", {"--no-reply", "2"});
    StartStation("--yes");
    ASSERT_TRUE(WaitFor(Path("slow") + ": Sending Splash Screen Bitmap to Vantor Plus Display..."))
        << m_output;
    // Its socket goes, comes back (and is asked what it is), and goes again while the attempt
    // waits for its answer.
    const auto socket = m_folder / "units" / "slow";
    const auto away = m_folder / "slow.away";
    std::filesystem::rename(socket, away);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::filesystem::rename(away, socket);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::filesystem::rename(socket, away);
    ASSERT_TRUE(WaitFor(Path("slow") + ": updated  " + kSuccess)) << m_output;
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a second attempt would start
    EXPECT_EQ(Interrupt(), 0) << m_output;
    EXPECT_EQ(Count(Path("slow") + ": arrived"), 1U) << m_output;
    EXPECT_NE(m_output.find("Station: 1 attempt, 1 updated, 0 failed"), std::string::npos)
        << m_output;
}

TEST_F(Station, AFolderMadePublicIsLeftUntilItIsPrivateAgainAndAnotherUsersSocketIsNeverUsed)
{
    StartStation();
    ASSERT_FALSE(WaitForStart("Station: every display unit").empty()) << m_output;
    const auto units = m_folder / "units";
    ASSERT_EQ(::chmod(units.c_str(), 0777), 0);
    // Another user's socket, where one may be planted: only root can play that user.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
    {
        ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0); // that user may reach the folder
    }
    CPlantedSocket planted(units / "planted", asRoot ? 65534 : ::geteuid());
    ASSERT_TRUE(planted.Listening());
    std::this_thread::sleep_for(std::chrono::seconds(3)); // it would have been asked by now
    EXPECT_FALSE(planted.Taken()) << "a socket in a public folder was connected to";

    // Private again: taken up, and a unit plugged in now is updated.
    ASSERT_EQ(::chmod(units.c_str(), 0700), 0);
    Plug("good");
    ASSERT_TRUE(WaitFor(Path("good") + ": updated  " + kSuccess)) << m_output;
    EXPECT_EQ(Interrupt(), 0) << m_output;
    const std::string errors = m_station.Errors();
    EXPECT_EQ(Count(Path("planted") + ": arrived"), asRoot ? 0U : 1U) << m_output;
    if (asRoot)
    {
        EXPECT_FALSE(planted.Taken()) << "another user's socket was connected to";
        EXPECT_NE(errors.find("refusing the socket '" + (units / "planted").string() +
                              "': it belongs to user 65534"),
                  std::string::npos)
            << errors;
    }
    const std::string open = "' is open to other users (mode 0777)";
    ASSERT_NE(errors.find(open), std::string::npos) << errors;
    EXPECT_EQ(errors.find(open, errors.find(open) + 1), std::string::npos) << "said once";
}

TEST_F(Station, AFolderReplacedByALinkIsRefusedAndOneMadeAgainIsTakenUp)
{
    Plug("first");
    StartStation();
    ASSERT_TRUE(WaitFor(Path("first") + ": updated  " + kSuccess)) << m_output;
    // The folder becomes a link to where it went, in one step.
    const auto units = m_folder / "units";
    const auto moved = m_folder / "moved";
    std::filesystem::create_symlink(moved, moved);
    ASSERT_EQ(::renameat2(AT_FDCWD, units.c_str(), AT_FDCWD, moved.c_str(), RENAME_EXCHANGE), 0);
    ASSERT_TRUE(WaitFor(Path("first") + ": left")) << m_output;
    ASSERT_TRUE(ErrorsSay("is not a directory (a symbolic link or another file)"))
        << m_station.Errors();

    // Made again, private (by the station itself, or here): taken up. A link in it to a socket
    // elsewhere is not followed.
    std::filesystem::remove(units);
    std::filesystem::create_directory(units);
    std::filesystem::permissions(units, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(moved / "first", units / "linked");
    Plug("second");
    ASSERT_TRUE(WaitFor(Path("second") + ": updated  " + kSuccess)) << m_output;
    const CommandResult list = LumoUpdate(m_folder, "--list", "2>/dev/null");
    EXPECT_EQ(list.output.find("linked"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find(Path("second")), std::string::npos) << list.output;

    EXPECT_EQ(Interrupt(), 0) << m_output;
    EXPECT_EQ(Count(Path("linked") + ": arrived"), 0U) << m_output;
    const std::string errors = m_station.Errors();
    EXPECT_NE(errors.find("not following the symbolic link '" + (units / "linked").string()),
              std::string::npos)
        << errors;
}

TEST_F(Station, WithoutAnInotifyInstanceTheFolderIsListedAndEveryUnitIsUpdated)
{
    Plug("present");
    // Under the address sanitizer the preloaded library comes before its runtime: allowed.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    StartStation("", {"ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                          ":verify_asan_link_order=0",
                      std::string("LD_PRELOAD=") + NO_INOTIFY});
    ASSERT_NO_FATAL_FAILURE(UpdatesPresentThenLaterTwice());
    EXPECT_EQ(Interrupt(), 0) << m_output;
    const std::string errors = m_station.Errors();
    const std::string said = "Too many open files; looking at it once a second instead";
    ASSERT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_EQ(errors.find(said, errors.find(said) + 1), std::string::npos) << errors;
}

TEST_F(Station, AUnitThatArrivesWhenTheWatchLostEventsIsUpdated)
{
    Plug("present");
    StartStation();
    // Once it is updated, the folder's watch is in place.
    ASSERT_TRUE(WaitFor(Path("present") + ": updated  " + kSuccess)) << m_output;

    // The station stopped, the folder changes more often than the kernel keeps events for a
    // watch that is not read: the unit that comes then has no event of its own.
    std::size_t kept = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> kept;
    ASSERT_GT(kept, 0U);
    if (kept > 1000000)
    {
        GTEST_SKIP() << "the kernel keeps " << kept << " inotify events: too many to overflow";
    }
    m_station.Signal(SIGSTOP);
    siginfo_t stopped{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(m_station.Pid()), &stopped, WSTOPPED), 0);
    const auto units = m_folder / "units";
    // Each file gives two events (made, removed).
    for (std::size_t i = 0; i < kept / 2 + 256; ++i)
    {
        const auto file = units / ("file" + std::to_string(i));
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        ASSERT_EQ(::unlink(file.c_str()), 0) << std::strerror(errno);
    }
    Plug("late");
    m_station.Signal(SIGCONT);

    ASSERT_TRUE(WaitFor(Path("late") + ": updated  " + kSuccess)) << m_output;
    EXPECT_EQ(Interrupt(), 0) << m_output;
    EXPECT_NE(m_output.find("Station: 2 attempts, 2 updated, 0 failed"), std::string::npos)
        << m_output;
}

TEST_F(Station, ASocketNamedWithControlCharactersIsRefusedAndNeverPrintedRaw)
{
    const std::string name = "\x1b]0;retitled\x07\x1b[2J\nunit\xff";
    CPlantedSocket planted(m_folder / "units" / name, ::geteuid());
    ASSERT_TRUE(planted.Listening());
    Plug("good");
    StartStation();
    ASSERT_TRUE(WaitFor(Path("good") + ": updated  " + kSuccess)) << m_output;
    const CommandResult list = LumoUpdate(m_folder, "--list");
    EXPECT_EQ(Interrupt(), 0) << m_output;
    for (const std::string& text : {m_output, m_station.Errors(), list.output, Log()})
    {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\xff'), std::string::npos) << text;
        EXPECT_EQ(text.find("\nunit"), std::string::npos) << text;
    }
    EXPECT_FALSE(planted.Taken());
    EXPECT_NE(m_station.Errors().find("\\x1B]0;retitled\\x07\\x1B[2J\\x0Aunit\\xFF': its name "
                                      "holds control characters"),
              std::string::npos)
        << m_station.Errors();
}

// Threads and open files of the station, from /proc.// Threads and open files of the station, from
// /proc.
struct Handles
{
    std::size_t threads = 0;
    std::size_t files = 0;
};

Handles HandlesOf(pid_t pid)
{
    Handles handles;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(proc / "task"))
    {
        ++handles.threads;
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(proc / "fd"))
    {
        ++handles.files;
    }
    return handles;
}

TEST_F(Station, ThreadsAndOpenFilesStayFlatOverThirtyAttempts)
{
    const std::vector<std::string> names = {"one", "two", "three"};
    StartStation();
    std::size_t rounds = 0;
    auto round = [&]
    {
        ++rounds;
        for (const std::string& name : names)
        {
            Plug(name);
        }
        for (const std::string& name : names)
        {
            ASSERT_TRUE(WaitFor(Path(name) + ": updated  " + kSuccess, rounds)) << m_output;
        }
        for (const std::string& name : names)
        {
            Unplug(name);
        }
        for (const std::string& name : names)
        {
            ASSERT_TRUE(WaitFor(Path(name) + ": left", rounds)) << m_output;
        }
    };
    round();
    const Handles first = HandlesOf(m_station.Pid());
    for (int i = 1; i < 10; ++i)
    {
        round();
    }
    const Handles last = HandlesOf(m_station.Pid());
    EXPECT_EQ(Interrupt(), 0) << m_station.Errors();
    EXPECT_NE(m_output.find("Station: 30 attempts, 30 updated"), std::string::npos) << m_output;
    // A listing of the bus may be in progress at either look: a thread and a few files of slack.
    EXPECT_LE(last.threads, first.threads + 1);
    EXPECT_LE(last.files, first.files + 4);
}

} // namespace
