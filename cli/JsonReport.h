// Output for scripts: the units present (--list --json) and the table of a run over several
// units (--all --json), as JSON arrays with one object per unit.
#pragma once

#include "DepotTable.h"
#include "UnitSurvey.h"

#include <string>
#include <vector>

// [{"path", "transport", "serial" (null when none), "vendor_id", "product_id" (4 hex digits,
//   null when unknown), "description", "accessible", "reason" (null when accessible and
//   identified), "type", "type_name", "version" ("7.11"), "version_word", "boot" (null when not
//   identified)}, ...]
std::string UnitsJson(const std::vector<UnitRecord>& records);

// [{"unit", "serial" (null when none), "attempt_id" (as --history --json has it), "type",
//   "type_name", "version_before", "version_word", "boot" (null when not identified), "result",
//   "text", "version_written" ("7.11", null unless updated), "bytes_written", "verified",
//   "seconds"}, ...]
std::string DepotJson(const std::vector<DepotRow>& rows);
