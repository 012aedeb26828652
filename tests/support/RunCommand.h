// Runs a shell command line for a test and collects what it printed.
#pragma once

#include <string>

struct CommandResult
{
    int status = -1;    // the exit status; -1 when it did not exit normally or could not start
    std::string output; // everything it wrote to the stream the command line sends to stdout
};

// Runs command with /bin/sh and reads its standard output to the end.
CommandResult RunCommand(const std::string& command);
