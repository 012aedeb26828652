#include "TextTable.h"

#include "TextFit.h"

#include <algorithm>

namespace
{

constexpr std::size_t kGap = 2;

} // namespace

std::string AlignedTable(const std::vector<std::vector<std::string>>& rows)
{
    return FittedTable(rows, {}, 0);
}

std::vector<std::size_t> FitWidths(const std::vector<std::size_t>& natural,
                                   const std::vector<std::size_t>& least, std::size_t width)
{
    std::vector<std::size_t> widths = natural;
    if (widths.empty())
    {
        return widths;
    }
    std::size_t total = kGap * (widths.size() - 1);
    for (const std::size_t w : widths)
    {
        total += w;
    }
    while (total > width)
    {
        std::size_t widest = widths.size();
        for (std::size_t c = 0; c < widths.size(); ++c)
        {
            const std::size_t floor = c < least.size() ? least[c] : widths[c];
            if (widths[c] > floor && (widest == widths.size() || widths[c] > widths[widest]))
            {
                widest = c;
            }
        }
        if (widest == widths.size())
        {
            break;
        }
        --widths[widest];
        --total;
    }
    return widths;
}

std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                      bool cut)
{
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c)
    {
        const std::size_t width = c < widths.size() ? widths[c] : DisplayWidth(cells[c]);
        const std::string cell = cut ? CutText(cells[c], width) : cells[c];
        line += c + 1 < cells.size() ? PadText(cell, width) + std::string(kGap, ' ') : cell;
    }
    return line;
}

std::string FittedTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::size_t>& least, std::size_t width)
{
    std::vector<std::size_t> natural;
    for (const auto& row : rows)
    {
        natural.resize(std::max(natural.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
        {
            natural[c] = std::max(natural[c], DisplayWidth(row[c]));
        }
    }
    const std::vector<std::size_t> widths = width == 0 ? natural : FitWidths(natural, least, width);
    std::string text;
    for (const auto& row : rows)
    {
        text += TableLine(row, widths) + "\n";
    }
    return text;
}
