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
    enum class Found
    {
        Waiting,    // asked, no answer yet
        Unit,       // a unit that publishes the asked class
        OtherClass, // a unit of another class
        Nobody,     // nobody serves the socket (a stale file, a unit that has gone)
        Silent,     // served, but it did not say what it is
    };

    std::string path;
    CUniqueFd socket;
    int connectError = 0; // errno of the connection, 0 when it was made
    Found found = Found::Waiting;
    std::string description;
    std::string serial; // as the unit gives it; empty when it has none (or is an older unit)
};

// Connects to a unit's socket. A full queue of connections not yet taken (EAGAIN) is tried
// again until deadline: the simulator takes them in a moment.
CUniqueFd ConnectBy(const std::string& path, std::chrono::steady_clock::time_point deadline,
                    int& error);

// Asks every socket at once whether it is a unit that publishes guid, and waits for the answers
// until wait has passed: a folder of silent sockets costs one wait, not one each. A socket still
// waiting then is silent. The sockets are left connected; dropping the probes closes them.
void ProbeAll(std::vector<Probe>& probes, const InterfaceGuid& guid,
              std::chrono::milliseconds wait);
