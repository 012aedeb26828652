// lumo-update run as a process for a test: its units in a private simulator folder, its log and
// documents in the test's own folder.
#pragma once

#include "RunCommand.h"
#include "TestFolder.h"

#include <string>
#include <vector>

// The environment that points lumo-update at the test's folder: LUMO_SIM_DIR=<folder>/units and
// the documents folder (the log's place) at <folder>.
inline std::vector<std::string> LumoUpdateEnvironment(const CTestFolder& folder)
{
    return {"LUMO_SIM_DIR=" + (folder / "units").string(), "HOME=" + folder.Path().string(),
            "XDG_DOCUMENTS_DIR=", "XDG_CONFIG_HOME=" + folder.Path().string()};
}

// Runs lumo-update with options and no terminal; redirect says where standard error goes
// ("2>&1" to read it with the output). extra adds to the environment (NAME=value, quoted for
// the shell where needed).
inline CommandResult LumoUpdate(const CTestFolder& folder, const std::string& options,
                                const std::string& redirect = "2>&1",
                                const std::vector<std::string>& extra = {})
{
    std::string command = "env";
    for (const std::string& variable : LumoUpdateEnvironment(folder))
    {
        command += " " + variable;
    }
    for (const std::string& variable : extra)
    {
        command += " " + variable;
    }
    return RunCommand(command + " " LUMO_UPDATE " " + options + " </dev/null " + redirect);
}
