/*
 * Translates libusb error codes into the link's error numbers and a sentence for the user. The
 * enumerator uses it both for a failed open and for a failed claim, so the two read alike.
 */
#include "LibusbErrors.h"

#include "DisplayUnitIds.h"
#include "LinkErrors.h"

#include <libusb.h>

std::string UsbGoneReason(const std::string& path)
{
    return "the display unit at " + path +
           " is gone: check that the machine is on and the USB cable is plugged in";
}

uint32_t UsbOpenFailure(int code, const std::string& path, std::string& reason)
{
    switch (code)
    {
    case LIBUSB_ERROR_ACCESS:
        reason = "no permission to open the display unit at " + path +
                 ": install the project's udev rule (usb/udev/70-lumo-display-unit.rules as " +
                 kDisplayUnitUdevRule + "), run 'udevadm control --reload' and re-plug the unit";
        return kLinkAccessDenied;
    case LIBUSB_ERROR_BUSY:
        reason = UnitBusyReason(path);
        return kLinkBusy;
    // NO_DEVICE means the unit was unplugged in the meantime, and NOT_FOUND that a claimed
    // interface does not exist. Either way the place no longer has the unit that was asked for.
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        reason = UsbGoneReason(path);
        return kLinkUnitGone;
    case LIBUSB_ERROR_NO_MEM:
        reason = "out of memory while opening the display unit at " + path;
        return kLinkNotEnoughMemory;
    default:
        // An I/O error, for example, ends in "could not be opened (LIBUSB_ERROR_IO)".
        reason = "the display unit at " + path + " could not be opened (" +
                 libusb_error_name(code) + ")";
        return kLinkGeneralFailure;
    }
}
