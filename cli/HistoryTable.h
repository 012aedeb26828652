// lumo-update --history's table for people, written row by row as the records come: its
// columns' widths are fixed before the first row. On a terminal every row fits its width (the
// least useful columns left out when it is narrow, long texts cut with "…", a unit's path cut
// from its start, where it says least); elsewhere (and with --wide) rows are whole, a cell
// longer than its column pushing the rest of its row along. Text from outside (station,
// path, serial number, result text) is made printable first.
#pragma once

#include "HistoryReport.h"

#include <cstddef>

// width: the terminal's columns, or 0 for whole rows. matching: the reading had filters (said
// when no attempt is found).
std::unique_ptr<CHistoryWriter> NewHistoryTableWriter(std::size_t width, bool matching);

// All of a few records at once.
std::string HistoryTableText(const std::vector<AttemptRecord>& records, std::size_t width = 0);
