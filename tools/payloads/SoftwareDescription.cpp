/*
 * Parses a software description line by line into a local result and hands it over only when the
 * whole file has passed. Each value is checked as its line is read, so an error can point at that
 * line; missing settings can only be noticed after the last one. A repeated version, seed or code
 * line replaces the earlier value, while string lines add up in file order.
 */
#include "SoftwareDescription.h"

#include "DescriptionFile.h"
#include "GeneratorArgs.h"

namespace
{

constexpr std::uint32_t kMaxCodeBytes = 64U << 20;

} // namespace

bool ReadSoftwareDescription(const std::filesystem::path& path, SoftwareDescription& description,
                             std::string& error)
{
    // Cleared first, so the caller holds an empty description after any failure.
    description = {};
    std::vector<DescriptionLine> lines;
    if (!ReadDescription(path, lines, error))
    {
        return false;
    }
    SoftwareDescription result;
    bool haveVersion = false;
    // Needs a flag because 0 is a valid seed. A code size of 0 is refused, so there 0 can itself
    // mean that no line was seen.
    bool haveSeed = false;
    for (const DescriptionLine& line : lines)
    {
        if (line.key == "version")
        {
            if (!ParseNumber(line.rest, result.version) || result.version == 0)
            {
                error = LineProblem(path, line, "the version is a 32-bit word other than 0");
                return false;
            }
            haveVersion = true;
        }
        else if (line.key == "seed")
        {
            if (!ParseNumber(line.rest, result.seed))
            {
                error = LineProblem(path, line, "the seed is a 32-bit number");
                return false;
            }
            haveSeed = true;
        }
        else if (line.key == "code")
        {
            // The multiple of 4 lets the generator produce whole 32-bit words that fill the size
            // exactly.
            if (!ParseNumber(line.rest, result.codeBytes) || result.codeBytes == 0 ||
                result.codeBytes % 4 != 0 || result.codeBytes > kMaxCodeBytes)
            {
                error =
                    LineProblem(path, line, "the code size is a multiple of 4 from 4 to 64 MiB");
                return false;
            }
        }
        else if (line.key == "string")
        {
            if (line.rest.empty())
            {
                error = LineProblem(path, line, "a string line needs its text");
                return false;
            }
            result.strings.push_back(line.rest);
        }
        else
        {
            error = LineProblem(path, line, "unknown setting '" + line.key + "'");
            return false;
        }
    }
    if (!haveVersion || !haveSeed || result.codeBytes == 0)
    {
        error = Quoted(path) + " needs a version, a seed and a code line";
        return false;
    }
    description = std::move(result);
    return true;
}
