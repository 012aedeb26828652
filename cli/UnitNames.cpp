#include "UnitNames.h"

#include "TextFit.h"

ShortUnitNames ShortenUnitPaths(const std::vector<std::string>& paths)
{
    ShortUnitNames shortened{{}, paths};
    if (paths.empty())
    {
        return shortened;
    }
    // The longest start that every path shares and that ends with a '/'.
    std::string shared = paths.front().substr(0, paths.front().rfind('/') + 1);
    for (const std::string& path : paths)
    {
        while (!shared.empty() && path.compare(0, shared.size(), shared) != 0)
        {
            const std::size_t before =
                shared.size() >= 2 ? shared.rfind('/', shared.size() - 2) : std::string::npos;
            shared.resize(before == std::string::npos ? 0 : before + 1);
        }
    }
    if (shared.empty())
    {
        return shortened;
    }
    shortened.folder = shared;
    for (std::string& name : shortened.names)
    {
        name.erase(0, shared.size());
    }
    return shortened;
}

std::string UnitFolderLine(const std::string& folder, std::size_t width)
{
    const std::string line = "Units in " + folder;
    return width == 0 ? line : CutText(line, width);
}
