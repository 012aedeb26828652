/*
 * Picks a folder by trying sources in order: the environment, the desktop's user-dirs.dirs file,
 * then the home folder. Each value passes through Expand, which turns an unusable form into an
 * empty path, and empty means "try the next source". Only the folder finally chosen from the first
 * two is checked for existence; the home folder is returned unchecked.
 */
#include "DocumentsFolder.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Expands "$HOME/…" and plain absolute paths as user-dirs.dirs writes them.
std::filesystem::path Expand(const std::string& value, const std::string& home)
{
    // With home "/home/u", "$HOME/Docs" loses its first five characters and becomes
    // "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0)
    {
        if (home.empty())
        {
            return {};
        }
        return std::filesystem::path(home + value.substr(5));
    }
    if (!value.empty() && value[0] == '/')
    {
        return std::filesystem::path(value);
    }
    return {};
}

// Reads XDG_DOCUMENTS_DIR="…" from a user-dirs.dirs file.
std::string FromUserDirs(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    // The first line that starts with the key decides; a missing file yields no lines and so an
    // empty result.
    while (std::getline(in, line))
    {
        if (line.rfind(key, 0) != 0)
        {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

} // namespace

std::filesystem::path DocumentsFolder()
{
    const std::string home = Env("HOME");

    std::filesystem::path folder = Expand(Env("XDG_DOCUMENTS_DIR"), home);
    if (folder.empty())
    {
        std::string config = Env("XDG_CONFIG_HOME");
        if (config.empty() && !home.empty())
        {
            config = home + "/.config";
        }
        if (!config.empty())
        {
            folder = Expand(FromUserDirs(std::filesystem::path(config) / "user-dirs.dirs"), home);
        }
    }
    // A documents folder that the desktop names but that does not exist is no place to write.
    std::error_code ec;
    // An absolute folder from the environment that does not exist leads straight to the home
    // folder; user-dirs.dirs is not asked. The error code keeps a failed check from throwing.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
    {
        return folder;
    }
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home);
}
