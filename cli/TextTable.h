// A table of texts for a console: columns aligned to their widest cell, two blanks apart, one
// line per row, the last column not padded. Fitted to a terminal, columns that may be cut are
// narrowed (the widest first) and their cells cut with "…" until every line fits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Every row has the header's number of cells.
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows);

// The columns of cells given their widest cell (natural) and the least they may be narrowed to
// (least; natural or more: never cut), so that they fit in width columns with two blanks
// between columns. The widest column that may still be narrowed gives up a column first. When
// the columns cannot be narrowed enough, they stay at their least.
std::vector<std::size_t> FitWidths(const std::vector<std::size_t>& natural,
                                   const std::vector<std::size_t>& least, std::size_t width);

// The table fitted to width columns (0: not fitted, as AlignedTable). least gives each column
// the least width it may be cut to; a column without an entry is never cut. Every line is
// then at most width columns wide, as long as the columns' least widths fit.
std::string FittedTable(const std::vector<std::vector<std::string>>& rows,
                        const std::vector<std::size_t>& least, std::size_t width);

// One line of cells in columns of widths, two blanks apart, the last one not padded; each cell
// cut to its width when cut is set, else whole (a wider cell then pushes the rest along).
std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                      bool cut = true);
