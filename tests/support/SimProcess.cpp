/*
 * Starts a program with posix_spawn and connects its standard output and standard error to the
 * test through two pipes. Output is read on the caller's thread, a byte at a time, while a second
 * thread drains standard error into a locked string until end of file. Wait joins that thread
 * before it reaps the process, so the error text is complete once Wait or Stop returns.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace
{

// Long enough for a loaded machine to start a small program; a test only waits this long when
// the program is broken.
constexpr int kLineBoundMs = 20000;

} // namespace

CSimProcess::~CSimProcess()
{
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    EndErrorReader();
}

void CSimProcess::EndErrorReader()
{
    if (m_errorReader.joinable())
    {
        m_errorReader.join(); // ends when the process has closed standard error
    }
}

bool CSimProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        Group group)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
    {
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0)
    {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    m_out.Reset(out[0]);
    m_err.Reset(err[0]);
    // The test's copies of the write ends must be gone once Start returns, or neither reader would
    // ever see end of file.
    CUniqueFd outWrite(out[1]);
    CUniqueFd errWrite(err[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
    std::vector<char*> argv;
    // posix_spawn wants writable char pointers, so argv points into copies that must stay
    // unchanged until it returns.
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group == Group::Own)
    {
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    const int status =
        ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and m_pid is unspecified after a failure.
    if (status != 0)
    {
        m_pid = -1;
        return false;
    }
    EndErrorReader();
    m_errors.clear();
    m_errorReader = std::thread([this] { CollectErrors(); });
    return true;
}

void CSimProcess::Signal(int signal)
{
    // With m_pid at -1, kill would signal every process the test may signal.
    if (m_pid > 0)
    {
        ::kill(m_pid, signal);
    }
}

std::string CSimProcess::NextLine()
{
    std::string line;
    for (;;)
    {
        // The bound starts anew for each byte.
        pollfd entry{m_out.Get(), POLLIN, 0};
        if (::poll(&entry, 1, kLineBoundMs) <= 0)
        {
            return {};
        }
        char c = 0;
        // Reading single bytes leaves whatever follows the newline in the pipe for the next call.
        if (::read(m_out.Get(), &c, 1) != 1)
        {
            return {};
        }
        if (c == '\n')
        {
            return line;
        }
        line += c;
    }
}

void CSimProcess::CollectErrors()
{
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(m_err.Get(), buffer, sizeof buffer)) > 0)
    {
        const std::lock_guard lock(m_errorsMutex);
        m_errors.append(buffer, static_cast<size_t>(count));
    }
}

int CSimProcess::Wait()
{
    if (m_pid <= 0)
    {
        return -1;
    }
    EndErrorReader();
    int status = 0;
    const pid_t ended = ::wait4(m_pid, &status, 0, &m_usage);
    m_pid = -1;
    // A process killed by SIGTERM gives m_endSignal 15 and the result -1; exit status 3 gives 0
    // and 3.
    m_endSignal = ended > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CSimProcess::Stop(int signal)
{
    if (m_pid > 0)
    {
        ::kill(m_pid, signal);
    }
    return Wait();
}
