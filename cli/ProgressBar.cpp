/*
 * Formats one progress line from two counts, without printing it or keeping any state between
 * calls.
 */
#include "ProgressBar.h"

#include "FormatText.h"

std::string ProgressBarText(const char* what, uint64_t done, uint64_t total)
{
    constexpr int kWidth = 40;
    // A total of 0 counts as complete, which also avoids the division. For 1 of 3, truncation
    // gives 13 marks and 33%.
    const double part = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(part * kWidth);
    return FormatText("[%.*s%*s] %3d%%  %-16s %llu/%llu", filled,
                      "########################################", kWidth - filled, "",
                      static_cast<int>(part * 100), what, static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
}
