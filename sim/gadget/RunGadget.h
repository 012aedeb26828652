// display-unit-sim --gadget: one simulated unit served as a USB device until stopped.
#pragma once

#include "SimCommandLine.h"

#include <functional>
#include <string>

// Makes the gadget, binds it, prints "ready: usb NAME on UDC", serves until stopFd (a signalfd
// for SIGINT and SIGTERM) becomes readable, takes the gadget down and writes the dump. Returns
// the program's exit status: 0, 1 when the gadget could not be made or the dump failed, 2 when
// the dump folder cannot be used.
int RunGadget(const SimCommandLine& options, int stopFd,
              const std::function<void(const std::string&)>& log);
