// Each attempt's result as a journal entry of its own, for a station run as a systemd service
// (or any run whose output is the journal): journalctl -p err lists the failures, and
// journalctl LUMO_SERIAL=SN one unit's attempts.
#pragma once

#include "AttemptRecord.h"
#include "Journal.h"

#include <vector>

// Priority by outcome: info when updated, warning when refused, error otherwise (failed,
// interrupted, no unit).
JournalPriority AttemptPriority(int32_t result);

// The entry's fields: LUMO_UNIT_PATH, LUMO_SERIAL (when the unit has one), LUMO_RESULT,
// LUMO_ATTEMPT_ID.
std::vector<JournalField> AttemptJournalFields(const AttemptRecord& record);

// Sends the ended attempt's entry. Never fails the run: an entry the journal does not take is
// left out.
void JournalAttempt(const AttemptRecord& record);
