/*
 * Fits update texts to a console by dropping the lines that ask for a click on OK and by wording
 * the result of a declined downgrade.
 */
#include "ConsoleWords.h"

#include "MachineCatalogue.h"

#include <algorithm>

namespace
{

constexpr char kClickOk[] = "Click OK to Exit.";

} // namespace

std::string WithoutOkButtonLines(const std::string& text)
{
    std::string kept;
    bool any = false;
    std::size_t start = 0;
    while (start <= text.size())
    {
        // Without a further break the line runs to the end of the text, and the next start then
        // ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(' ');
        // Leading spaces are ignored, but the rest must match exactly; blank lines are kept.
        if (first == std::string::npos || line.compare(first, std::string::npos, kClickOk) != 0)
        {
            // any, not kept.empty(), decides on the break, so a blank first line is not lost.
            kept += (any ? "\n" : "") + line;
            any = true;
        }
        start = end + 1;
    }
    while (!kept.empty() && kept.back() == '\n')
    {
        kept.pop_back();
    }
    return kept;
}

std::string DeclinedDowngradeLine(const std::optional<uint32_t>& version)
{
    return "Nothing was written: the display unit keeps " +
           (version ? "version " + VersionText(*version) : std::string("the version it runs")) +
           ".";
}
