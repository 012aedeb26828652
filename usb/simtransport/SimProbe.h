// Asking simulator sockets what they are: discovery's probe, for a folder's listing and for the
// sockets a folder watch sees appear.
#pragma once

#include "DeviceEnumerator.h"
#include "UniqueFd.h"

#include <chrono>
#include <string>
#include <vector>

// One socket while it is asked what it is.
struct Probe
{
    std::string path;
    CUniqueFd socket;
    int connectError = 0;  // errno of the connection, 0 when it was made
    bool answered = false; // it said what it is, or can say nothing any more
    bool present = false;  // it is a unit that publishes the asked class
    std::string description;
};

// Asks every socket at once whether it is a unit that publishes guid, and waits for the answers
// until wait has passed: a folder of silent sockets costs one wait, not one each. The sockets
// are left connected; dropping the probes closes them.
void ProbeAll(std::vector<Probe>& probes, const InterfaceGuid& guid,
              std::chrono::milliseconds wait);
