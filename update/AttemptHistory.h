// Where the update sequence puts its attempt records: a store of the history (history/ has the
// local database and the one a line of stations shares).
#pragma once

#include "AttemptRecord.h"

class IAttemptHistory
{
public:
    virtual ~IAttemptHistory() = default;

    // Stores the record under its attempt id, replacing what an earlier call stored for it.
    // Safe from several threads at once. Never throws and never fails the attempt: a store that
    // cannot keep the record says why through its own means (once), and the update goes on.
    virtual void Record(const AttemptRecord& record) noexcept = 0;
};
