// A table of texts for a console: columns aligned to their widest cell, two blanks apart, one
// line per row, the last column not padded.
#pragma once

#include <string>
#include <vector>

// Every row has the header's number of cells.
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows);
