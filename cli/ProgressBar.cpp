#include "ProgressBar.h"

#include "FormatText.h"
#include "TextFit.h"

#include <algorithm>

namespace
{

constexpr int kMostMarks = 40;
constexpr int kFewestMarks = 10;

} // namespace

std::string ProgressBarText(int width, double part, const std::string& what, uint64_t done,
                            uint64_t total)
{
    part = std::clamp(part, 0.0, 1.0);
    const std::string percent = FormatText("%3d%%", static_cast<int>(part * 100));
    const std::string bytes = FormatText(" %llu/%llu", static_cast<unsigned long long>(done),
                                         static_cast<unsigned long long>(total));
    const int room = std::max(width - 1, 0);
    // "  42%  what 992/1984": the name gets what the percentage and the bytes leave.
    const int fixed = 2 + static_cast<int>(percent.size()) + 2 + static_cast<int>(bytes.size());
    const std::string name = CutText(what, static_cast<std::size_t>(std::max(room - fixed, 0)));
    const std::string rest = FormatText("  %s  %s%s", percent.c_str(), name.c_str(), bytes.c_str());
    const int marks = std::min(kMostMarks, room - static_cast<int>(DisplayWidth(rest)) - 2);
    if (marks < kFewestMarks)
    {
        return CutText(rest.substr(2), static_cast<std::size_t>(room));
    }
    const int filled = static_cast<int>(part * marks);
    return FormatText("[%.*s%*s]%s", filled,
                      std::string(static_cast<std::size_t>(filled), '#').c_str(), marks - filled,
                      "", rest.c_str());
}
