// One unit's attempt in a run over several units (--all, --watch): the update sequence over the
// unit's own link and its own log spool, shown on the run's board under the unit's line, asking
// the run's downgrade answer, and ending with the unit's row filled in and its line finished.
// Every attempt of such a run goes through here.
#pragma once

#include "AttemptHistory.h"
#include "AttemptRecord.h"
#include "DepotBoard.h"
#include "DepotTable.h"
#include "DeviceEnumerator.h"
#include "DowngradeArbiter.h"
#include "JsonEvents.h"
#include "PayloadSource.h"

#include <cstddef>
#include <string>

// What the attempts of one run share; everything is borrowed.
struct UnitAttemptShared
{
    CDepotBoard& board;
    CDowngradeArbiter& arbiter;
    const std::string& answerNote; // follows "Answered Yes" / "Answered No"
    const IPayloadSource& payloads;
    bool verify = false;
    const char* frontEnd = kFrontEndAll; // as the history names it
    IAttemptHistory* history = nullptr;  // where every attempt is recorded, when given
    CJsonEventStream* events = nullptr;  // where each attempt's events go as JSON, when given
    bool journal = false;                // each attempt's result also as a journal entry
    bool ignorePower = false;            // --ignore-power: write on a low battery all the same
};

// Runs the attempt of the unit that unit offers, on the calling thread; line is its line on the
// board and its index for the arbiter. row.unit names the unit (row.attemptId, when set, is the
// id the attempt takes); the rest of row is filled in.
// Returns why the attempt's lines are not all in the log, empty when they are.
std::string RunUnitAttempt(std::size_t line, IDeviceEnumerator& unit,
                           const UnitAttemptShared& shared, DepotRow& row);

// "updated  <text>" or "failed (<code>)  <text>": a finished attempt's summary on its line.
std::string AttemptSummary(const DepotRow& row);
