// What the update sequence shows a person besides message boxes: the status text, progress, and
// the end of the dialog after a success. The dialog, the console front end and tests implement
// it.
#pragma once

#include "AttemptRecord.h"

#include <cstdint>
#include <string>

class IUpdateView
{
public:
    virtual ~IUpdateView() = default;

    // Replaces the status text.
    virtual void SetStatusText(const std::string& text) = 0;

    // Progress of the payload being written: bytes written so far of its total. Called once
    // with 0 before the first chunk and after every chunk.
    virtual void ShowProgress(uint32_t step, uint32_t written, uint32_t total)
    {
        (void)step;
        (void)written;
        (void)total;
    }

    // The link has opened the unit at path, whose serial number is serial (empty: none).
    virtual void ShowUnitOpened(const std::string& path, const std::string& serial)
    {
        (void)path;
        (void)serial;
    }

    // A payload written has been read back (--verify): bytes compared, and whether they all
    // matched. Comes after the payload's last progress and before the next payload.
    virtual void ShowReadBack(uint32_t step, uint32_t bytes, bool matched)
    {
        (void)step;
        (void)bytes;
        (void)matched;
    }

    // The attempt's outcome, as the history records it (result, text, bytes, whether read back),
    // as soon as it is known: before the success box, after a failure's box.
    virtual void ShowAttemptEnded(const AttemptRecord& record) { (void)record; }

    // Why the link could not be opened, beside the fixed no-connection message: the link's
    // error number (LinkErrors.h: no unit, no permission, busy...) and its one-line reason
    // (empty when there is none). A front end that can show more than the message shows it.
    virtual void ShowConnectionProblem(uint32_t linkError, const std::string& reason)
    {
        (void)linkError;
        (void)reason;
    }

    // The unit confirmed fewer than the 8 bytes of the write to 0xFFFFFFFF that precedes the
    // splash screen (confirmed is what it reported). The update goes on, as it always has: older
    // units refuse that address. A front end that can say more says so.
    virtual void ShowPreWriteNotTaken(uint32_t confirmed) { (void)confirmed; }

    // Asked before each payload and between the chunks of a payload: true when the person wants
    // the attempt stopped. The attempt then ends as interrupted after the exchange in flight.
    virtual bool CancelRequested() { return false; }
    // What the unit said it is, once Identify has answered.
    virtual void ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode)
    {
        (void)machineType;
        (void)version;
        (void)bootCode;
    }

    // The attempt waits for the unit's answer from now on where no progress says it is alive:
    // identification, and each packet of a read-back (awaiting true, which also starts the count
    // again); awaiting false: it has answered, or the waiting is over. A chunk's progress says
    // the same for writes. A front end that counts the unit's silence (from 2 s on) counts from
    // here; the link gives a silent unit up after CUSBInterface::kSilentUnitBound.
    virtual void ShowAwaitingUnit(bool awaiting) { (void)awaiting; }

    // The unit is being released (about two seconds) after the attempt's last box, before the
    // attempt ends.
    virtual void ShowReleasingUnit() {}

    // The person declined the downgrade: nothing was written, and the unit keeps the version it
    // runs (runningVersion, the version word). Said beside the resting text that follows.
    virtual void ShowDowngradeDeclined(uint32_t runningVersion) { (void)runningVersion; }
    // A remark worth saying once beside the status text, which it does not replace.
    virtual void ShowNote(const std::string& text) { (void)text; }

    // Before the first write: the computer runs on its battery, below the charge an update
    // needs. warning says so and that the charger is to be connected. True when the update is
    // to go on all the same: the dialog asks (No unless Yes is chosen), a console goes on only
    // when told to beforehand. Without an answer: no.
    virtual bool GoOnWithLowBattery(const std::string& warning)
    {
        (void)warning;
        return false;
    }

    // Ends the dialog after a successful update.
    virtual void EndDialog() = 0;
};
