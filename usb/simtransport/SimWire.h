// The simulator transport's wire format: what travels over the Unix SOCK_SEQPACKET socket of one
// simulated display unit. Every message is one datagram whose first byte is a tag; the rest is the
// tag's payload. Multi-byte numbers are little-endian.
//
//   host -> unit
//     'C'                    claim: asks to use the unit alone, as a host claims a USB interface;
//                            answered with 'O' or 'B'
//     'P' + request packet   one request packet, exactly as a bulk OUT transfer would carry it
//     'R'                    the reset control request (no payload, nothing comes back)
//     '?' [+ u8 form]        presence probe, sent by discovery. form 1 asks for the unit's
//                            serial number too; without it (as older hosts send it) the
//                            answer is the plain one
//   unit -> host
//     'O'                    the claim is granted: the unit belongs to this connection until it
//                            closes (a second claim on the same connection is granted again)
//     'B'                    busy: another connection holds the unit. Answers a claim, and a
//                            'P' from a connection that holds no claim (the packet is not taken)
//     'T' + u32 taken        how many bytes of the last 'P' the unit took (0: refused); sent for
//                            every 'P' of the holder that the unit sees, before its reply
//     'A' + reply packet     one reply packet, exactly as a bulk IN transfer would carry it
//     'I' + 16-byte class + text
//                            answer to '?': the device-interface class the unit publishes
//                            (data1 u32, data2 u16, data3 u16, data4[8]) and one line describing
//                            the unit for people. Asked with form 1, the text is followed by
//                            a zero byte and the unit's serial number (nothing after the zero
//                            byte: the unit has none). An older unit ignores the form and
//                            answers without the zero byte: it has no serial number to give
//
// One connection at a time holds a unit: only its 'P' and 'R' reach the unit; an 'R' from any
// other connection is dropped. Probes are answered on every connection and never claim, so
// discovery neither takes a unit from its holder nor keeps it from the next one. A unit keeps a
// bounded number of connections; a new one beyond them closes the oldest connection that does
// not hold the unit, so connections left open without a claim never keep a host out.
//
// A unit that has hung sends nothing at all (claims are still answered: they are the
// transport's, not the unit's); a unit that has gone closes the connection. A host
// that waited in vain for 'T' or 'A' treats the transfer as having moved 0 bytes, and drops any
// late message before it sends the next request.
#pragma once

#include <cstdint>

namespace simwire
{

enum class Tag : uint8_t
{
    Claim = 'C',
    Packet = 'P',
    Reset = 'R',
    Probe = '?',
    Granted = 'O',
    Busy = 'B',
    Taken = 'T',
    Reply = 'A',
    Present = 'I',
};

// The largest packet either side puts in one message. Anything longer is refused by the sender
// and discarded by the receiver. It is well above any packet the link or a unit makes.
constexpr uint32_t kMaxPacketSize = 65536;

// Size of the interface class in a presence answer.
constexpr uint32_t kClassSize = 16;

// The longest description a presence answer carries.
constexpr uint32_t kMaxDescription = 200;

// The probe's form that asks for the serial number too, and the longest one an answer carries.
constexpr uint8_t kProbeWithSerial = 1;
constexpr uint32_t kMaxSerial = 126;

} // namespace simwire
