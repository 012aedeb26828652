// Serves one simulated unit on a FunctionFS function: control requests on ep0 (the reset
// request to the interface), request packets from the bulk OUT endpoint, replies to the bulk IN
// endpoint (a reply of a multiple of the packet size ends with a zero-length packet).
//
// The unit's faults act as on the simulator transport, as far as USB lets them: a refused write
// loses the packet (the host's transfer is over by then), a hang stops reading the OUT endpoint
// (the host's writes time out), a vanish unbinds the controller (the host sees the unit
// unplugged), a power cut unbinds it and binds it again once the power is back. The stall fault is
// the gadget's own: before the packet of that number the OUT endpoint is halted once, and the unit
// drops what arrives until the host sends the reset.
#pragma once

#include "ConfigfsGadget.h"
#include "SimulatedUnit.h"
#include "UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <pthread.h>

class CGadgetServer
{
public:
    using LogSink = std::function<void(const std::string& line)>;

    // stallAt: the packet number before which the OUT endpoint is halted once, or none.
    CGadgetServer(CSimulatedUnit& unit, CConfigfsGadget& gadget, std::optional<uint32_t> stallAt,
                  LogSink log);

    // Writes the descriptors and strings to ep0 and opens the endpoint files. Call before the
    // gadget is bound.
    bool Open(const InterfaceGuid& interfaceClass, std::string& reason);

    // Serves until stopFd becomes readable (a signalfd), then unbinds the gadget.
    void Serve(int stopFd);

private:
    void ControlLoop();
    void DataLoop();
    void HandleSetup(const uint8_t* setup);
    // Waits until the host has enabled the function; false when stopping.
    bool WaitEnabled();
    void WriteReply(const uint8_t* reply, uint32_t size);
    // The unit's power is cut: unbound, its power back after its time off, bound again. False
    // when stopping meanwhile or the controller refuses the unit.
    bool PowerCycle();

    CSimulatedUnit& m_Unit;
    CConfigfsGadget& m_Gadget;
    std::optional<uint32_t> m_StallAt;
    LogSink m_Log;
    CUniqueFd m_Ep0;
    CUniqueFd m_In;
    CUniqueFd m_Out;

    std::mutex m_Mutex; // guards the unit and the fields below
    std::condition_variable m_Changed;
    bool m_Enabled = false;
    bool m_AwaitingReset = false;
    uint32_t m_PacketsRead = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Writing{false};
    pthread_t m_DataThread{};
};
