// A short conversation with the system bus (sd-bus): opened for a few method calls, sent all at
// once and waited for against one deadline, then closed. A bus that takes the connection and
// says nothing costs the caller the bound, never sd-bus's own far longer authentication wait.
// The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, or the standard one.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BusMessageUnref
{
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessagePtr = std::unique_ptr<sd_bus_message, BusMessageUnref>;

// The answer to one call.
struct BusReply
{
    BusMessagePtr message; // the reply (a method return); null for an error or no answer
    std::string error;     // the error's name when the call was refused ("org.freedesktop.DBus.
                           // Error.AccessDenied"), empty otherwise
    bool answered = false; // false: no answer within the bound
};

class CSystemBus
{
public:
    // Opens the system bus; everything asked of this object ends within bound from now.
    explicit CSystemBus(std::chrono::milliseconds bound);
    ~CSystemBus();
    CSystemBus(const CSystemBus&) = delete;
    CSystemBus& operator=(const CSystemBus&) = delete;

    bool IsOpen() const { return m_bus != nullptr; }

    // A method call to fill in and pass to Call; null when none could be made.
    BusMessagePtr NewCall(const char* destination, const char* path, const char* interface,
                          const char* member);

    // A call of org.freedesktop.DBus.Properties.Get for one property; null when none could be
    // made.
    BusMessagePtr NewPropertyGet(const char* destination, const char* path, const char* interface,
                                 const char* property);

    // Sends the calls (a null one is answered with nothing) and waits for their replies until
    // the deadline. One reply per call, in the same order.
    std::vector<BusReply> Call(const std::vector<BusMessagePtr>& calls);

private:
    static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error* error);

    sd_bus* m_bus = nullptr;
    uint64_t m_deadline = 0; // steady clock, microseconds
};

// Reads a property reply's variant of the given type ("b", "d", "u"); false when the reply
// holds no such variant.
bool ReadVariant(sd_bus_message* reply, char type, void* value);
