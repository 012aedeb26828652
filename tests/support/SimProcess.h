// A display-unit-sim process for one test: started with arguments, its "ready:" line read, and
// stopped with a signal. Killed if the test ends without stopping it.
#pragma once

#include "UniqueFd.h"

#include <sys/types.h>

#include <string>
#include <vector>

class CSimProcess
{
public:
    CSimProcess() = default;
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Starts the program with arguments. False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);

    // The first line it writes to standard output, without the line end; empty when it ended or
    // wrote nothing within a generous bound (the process is not slept on: the call returns as
    // soon as the line is there).
    std::string FirstLine();

    // Sends signal and waits for the end. The exit status, or -1 when it did not exit normally.
    int Stop(int signal);

    // Waits for the end without a signal (for runs that end by themselves).
    int Wait();

    // Everything it wrote to standard error (after it has ended).
    const std::string& Errors() const { return m_errors; }

private:
    void CollectErrors();

    pid_t m_pid = -1;
    CUniqueFd m_out;
    CUniqueFd m_err;
    std::string m_errors;
};
