// Unix SOCK_SEQPACKET sockets as the simulator transport uses them: connecting, listening, and
// tagged messages (see SimWire.h) sent and received with a bounded wait. Every descriptor made
// here is non-blocking and close-on-exec; waits happen in poll, never in a blocking call.
#pragma once

#include "UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace seqpacket
{

using Clock = std::chrono::steady_clock;

// Connects to the socket at path. On failure the descriptor is invalid and error holds the errno
// value (ENAMETOOLONG when the path does not fit a socket address, ECONNREFUSED when nobody
// listens, EAGAIN when the listener's queue is full).
CUniqueFd Connect(const std::string& path, int& error);

// Makes a listening socket bound to path, which must not exist. Same error convention.
CUniqueFd Listen(const std::string& path, int& error);

// Accepts one waiting connection; invalid when none is waiting.
CUniqueFd Accept(int listener);

enum class Outcome
{
    Done,     // a message was sent or received
    TimedOut, // the deadline passed first
    Closed,   // the other side has gone (end of stream, reset, broken pipe)
    TooLong,  // a received message did not fit; it has been discarded
    Failed,   // any other socket error
};

struct Received
{
    Outcome outcome = Outcome::Failed;
    uint8_t tag = 0;
    uint32_t size = 0; // payload bytes (for TooLong: the payload size the message had)
};

// Receives one message, waiting until deadline at most: its tag, and its payload into
// payload[0, capacity). A deadline in the past still takes a message that is already waiting.
Received Receive(int fd, uint8_t* payload, uint32_t capacity, Clock::time_point deadline);

// Receives the answer to a message just sent, as Receive does, but waits in poll before the
// first try: the answer cannot be there yet, and a try would only be told to try again.
Received Await(int fd, uint8_t* payload, uint32_t capacity, Clock::time_point deadline);

// Sends one message made of tag and size payload bytes, waiting until deadline at most for room.
Outcome Send(int fd, uint8_t tag, const uint8_t* payload, uint32_t size,
             Clock::time_point deadline);

// One message of a batch: its tag and payload.
struct Message
{
    uint8_t tag = 0;
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
};

// Sends count messages in order, several to a call, without waiting for room. Done when all
// were sent; else the outcome for the first one not sent, whose index is left in sent (the ones
// before it were sent).
Outcome SendNow(int fd, const Message* messages, uint32_t count, uint32_t& sent);

} // namespace seqpacket
