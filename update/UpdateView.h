// What the update sequence shows a person besides message boxes: the status text, progress, and
// the end of the dialog after a success. The dialog, the console front end and tests implement
// it.
#pragma once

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
