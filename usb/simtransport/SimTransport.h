// The simulator transport: simulated display units served on Unix SOCK_SEQPACKET sockets, one
// socket per unit, in a private per-user folder (SimFolder.h). Their wire format is in
// SimWire.h; the serving side is CSimServer (SimServer.h).
//
// Discovery lists the sockets of the folder by name and asks each whether it is a display unit
// with a short bounded wait. It lists the units that answer, then, marked as not having
// answered, the sockets that are served but did not answer in time or took no connection (a
// hung unit, a busy simulator), so that people see them; it skips a stale socket file left by
// a unit that ended and a unit of another class. Paths look like
// "sim:/run/user/1000/lumo-display-units/unit0".
//
// Error numbers are those of LinkErrors.h:
//   List     kLinkAccessDenied     the folder is refused (not a private folder of this user)
//            kLinkGeneralFailure   the folder cannot be read
//            (a folder that does not exist is no error: there are no units)
//   OpenPath kLinkInvalidParameter the path does not start with "sim:"
//            kLinkAccessDenied     the socket's folder is refused, or the socket may not be used
//            kLinkUnitGone         no socket there, or nobody serves it (a stale file)
//            kLinkBusy             another program holds the unit, or it takes no more
//                                  connections now (it turned the connection away)
//            kLinkNotAnswering     it took no connection within the wait (its queue of
//                                  connections stayed full: a stopped or hung simulator)
//            kLinkGeneralFailure   any other failure to connect
// Every error comes with one line in reason naming the cause.
#pragma once

#include "DeviceChannel.h"
#include "DeviceEnumerator.h"

#include <chrono>
#include <filesystem>
#include <memory>

// How long discovery waits for a unit to answer its probe.
constexpr std::chrono::milliseconds kSimProbeWait{500};

constexpr const char* kSimPathPrefix = "sim:";

struct SimTransportOptions
{
    std::filesystem::path folder; // empty: DefaultSimFolder() at each List
    std::chrono::milliseconds transferWait = kChannelTransferWait; // one Write or Read's wait
    std::chrono::milliseconds probeWait = kSimProbeWait;
};

// The enumerator of the default folder, with the default waits.
std::unique_ptr<IDeviceEnumerator> CreateSimTransportEnumerator();

std::unique_ptr<IDeviceEnumerator> CreateSimTransportEnumerator(const SimTransportOptions& options);
