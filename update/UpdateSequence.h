// One update attempt, from the press of the button to its end: open the log, connect, identify
// the machine, check it against the catalogue, ask before a downgrade, send the payloads of its
// row, and end with the success box or with the dialog back at rest.
#pragma once

#include "AttemptHistory.h"
#include "DeviceEnumerator.h"
#include "MessageBox.h"
#include "PayloadSource.h"
#include "PowerSupply.h"
#include "Sleeper.h"
#include "UpdateLogSink.h"
#include "UpdateView.h"

#include <cstdint>
#include <functional>
#include <string>

// The attempt's result code; only zero against non-zero decides how the attempt ends.
enum UpdateResult : int32_t
{
    kUpdateOk = 0,
    kUpdateNoLink = 1,         // no link opened, no payload buffer, or a payload missing
    kUpdateIdentifyFailed = 2, // the unit did not answer Identify
    kUpdateChunkFailed = 3,    // a chunk write failed, or the unit stopped answering its read-back;
                               // the remaining payloads were not sent
    kUpdateVerifyFailed = 4,   // read back, a payload differs; the remaining ones were not sent
    kUpdateRefused = 5,        // type not accepted, version too old, or downgrade declined
    kUpdateInterrupted = 6,    // the person stopped it (IUpdateView::CancelRequested) while the
                               // payloads were being written
};

inline constexpr char kTextNoConnection[] =
    "Unable to open a connection with your machine.\nPlease make sure the machine is turned On "
    "and the USB cable is firmly connected";
inline constexpr char kTextIdentifyFailed[] =
    "Unable to communicate with your machine.  Error Code %d";
inline constexpr char kTextIdentifiedApp[] = "USB found %s(%d), App. Ver. %X.%02X ";
inline constexpr char kTextIdentifiedBoot[] = "USB found %s(%d), Boot Ver. %X.%02X ";
inline constexpr char kTextImproperType[] = "Improper Machine Type.  This update is not for %s!";
inline constexpr char kTextTooOld[] =
    "  Your %s must be running at least\nversion %X.%02X software to be updated!";
inline constexpr char kTextDowngrade[] =
    "You are about to install %X.%02X version on a Machine that is running %X.%02X version.\n"
    "              Are you sure you want to do this?";
inline constexpr char kTextInterrupted[] =
    "The update was interrupted before it was complete.\nThe display unit must be updated again.";
// The power checks before the first write (%d: the battery's charge in whole percent).
inline constexpr char kTextLowBattery[] =
    "The computer is running on its battery, at %d %%.\nConnect its charger before the display "
    "unit is updated: if the computer goes off while the unit is written, the unit must be "
    "updated again.";
inline constexpr char kTextOnBattery[] =
    "The computer is running on its battery, at %d %%: the update goes on. Keep the charger at "
    "hand.";
inline constexpr char kTextLowBatteryRefused[] =
    "Update refused: the computer is running on its battery, at %d %%.";
inline constexpr char kTextLowBatteryForced[] = "Update started on battery all the same, at %d %%.";
// When logind grants the shutdown and sleep lock but not those of the lid and the keys.
inline constexpr char kTextLidNotLocked[] =
    "The lid switch and the power keys could not be locked during the update: keep the lid "
    "open and leave the power key alone until the update is complete.";
inline constexpr char kTextUpdatedStatus[] = "\n\n\n\n\n\n%s Updated.";
inline constexpr char kTextUpdatedLog[] = "Successfully updated the %s.";
inline constexpr char kTextUpdatedBox[] =
    "Successfully updated the %s.\n           Click OK to Exit.";

// What the dialog gives the sequence.
struct UpdateSettings
{
    uint32_t uiMachineTypeMask; // accepted machine types
    std::string strMessage;     // the resting status text, put back after a failure
    std::string strProductName; // the application title
    bool bVerify = false;       // read every written payload back and compare it
    std::string strFrontEnd{};  // who runs the attempt, as the history names it (AttemptRecord.h)
    std::string strAttemptId{}; // the id the front end gave the attempt; empty: a new one
};

// Where the sequence reaches the world. Everything is borrowed for the attempt.
struct UpdateServices
{
    IUpdateView& view;
    IMessageBox& box;
    IUpdateLogSink& log;
    ISleeper& sleeper;
    IDeviceEnumerator& units;
    const IPayloadSource& payloads;
    // Where the attempt is recorded: a row as it starts, the unit once identified, the outcome
    // when it is known (before the success box; after a failure's box, before the unit is
    // released). None: not recorded.
    IAttemptHistory* history = nullptr;
    // What feeds the computer, asked before the first write (ReadPowerState). None: not asked,
    // as on mains.
    std::function<PowerState()> power{};
};

// Runs one attempt (the button's click handler) and returns its result code.
int32_t RunUpdateAttempt(const UpdateSettings& settings, const UpdateServices& services);
// The same, giving the attempt's record as it ended (unit, serial, outcome, bytes) in ended.
int32_t RunUpdateAttempt(const UpdateSettings& settings, const UpdateServices& services,
                         AttemptRecord& ended);
