#include "TextTable.h"

#include <algorithm>

std::string AlignedTable(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
    {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
        {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string text;
    for (const auto& row : rows)
    {
        for (std::size_t c = 0; c < row.size(); ++c)
        {
            text += row[c];
            if (c + 1 < row.size())
            {
                text.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        text += "\n";
    }
    return text;
}
