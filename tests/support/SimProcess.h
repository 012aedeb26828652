// A display-unit-sim (or other program's) process for one test: started with arguments, its
// lines read as they come, and stopped with a signal. Killed if the test ends without stopping
// it.
#pragma once

#include "UniqueFd.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSimProcess
{
public:
    CSimProcess() = default;
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Which process group the program runs in: the test's, or one of its own. A program to be
    // stopped (SIGSTOP) needs its own: the kernel hangs up and continues a stopped process whose
    // group is left without a parent in the session (as the test's group is when whatever
    // started the test has ended), and the simulator ends on that hang-up.
    enum class Group
    {
        Shared,
        Own,
    };

    // Starts the program with arguments. False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               Group group = Group::Shared);

    // The first line it writes to standard output, without the line end; empty when it ended or
    // wrote nothing within a generous bound (the process is not slept on: the call returns as
    // soon as the line is there).
    std::string FirstLine() { return NextLine(); }

    // The next line it writes to standard output, as FirstLine.
    std::string NextLine();

    // Sends signal without waiting.
    void Signal(int signal);

    // Sends signal and waits for the end. The exit status, or -1 when it did not exit normally.
    int Stop(int signal);

    // Waits for the end without a signal (for runs that end by themselves).
    int Wait();

    // Everything it wrote to standard error (after it has ended). Read while it runs, so that a
    // program with much to say never waits on a full pipe.
    std::string Errors() const
    {
        const std::lock_guard lock(m_errorsMutex);
        return m_errors;
    }

    // Its process id while it runs.
    pid_t Pid() const { return m_pid; }

    // The signal that ended it, 0 when it exited (after it has ended).
    int EndedBySignal() const { return m_endSignal; }

    // What it used over its life: CPU time, peak memory (after it has ended).
    const rusage& Usage() const { return m_usage; }

private:
    void CollectErrors();
    void EndErrorReader();

    pid_t m_pid = -1;
    CUniqueFd m_out;
    CUniqueFd m_err;
    mutable std::mutex m_errorsMutex;
    std::string m_errors;
    std::thread m_errorReader;
    int m_endSignal = 0;
    rusage m_usage{};
};
