/*
 * Passes tagged messages over Unix sequenced-packet sockets with absolute deadlines. Connect and
 * Listen get their address and descriptor from SocketFor. Receive and Send try the transfer first,
 * and only when the kernel reports that it would block do they wait in WaitFor and try again, so
 * retries and interrupted waits share one time budget. SendNow sorts errors the same way but
 * reports a full queue at once. Nothing is kept between calls; the caller owns each descriptor it
 * is given.
 */
#include "SeqPacketSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace seqpacket
{
namespace
{

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, so one zero byte from the memset is left to end
    // it: with 108 bytes, 107 is the longest path. An empty path would leave a leading zero byte,
    // which Linux takes as an abstract name instead of a file.
    if (path.empty() || path.size() >= sizeof address.sun_path)
    {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

CUniqueFd NewSocket(int& error)
{
    CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    error = fd.IsValid() ? 0 : errno;
    return fd;
}

// Milliseconds left until deadline, rounded up so that a wait never ends early; 0 when past.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
    {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The cap keeps the cast to int in range for a far-off deadline.
    return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

// Waits for events on fd until deadline. True when one of them (or a hang-up) came.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd entry{fd, events, 0};
        // The time left is worked out anew on each pass, so signals cannot stretch the wait. Past
        // the deadline it is 0, and poll still looks once.
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        // poll reports hang-ups and errors unasked; the caller's next transfer finds out which it
        // was.
        if (ready > 0)
        {
            return true;
        }
        if (ready == 0 || errno != EINTR)
        {
            return false;
        }
    }
}

bool IsClosedError(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// A new socket and the address of path for it; an invalid descriptor with error set when the
// path does not fit an address or no socket can be had.
CUniqueFd SocketFor(const std::string& path, sockaddr_un& address, int& error)
{
    if (!MakeAddress(path, address))
    {
        // An empty path gets this error as well.
        error = ENAMETOOLONG;
        return {};
    }
    return NewSocket(error);
}

} // namespace

CUniqueFd Connect(const std::string& path, int& error)
{
    sockaddr_un address{};
    CUniqueFd fd = SocketFor(path, address, error);
    if (!fd.IsValid())
    {
        return {};
    }
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        // Taken before the return closes fd, since closing may change errno.
        error = errno;
        return {};
    }
    error = 0;
    return fd;
}

CUniqueFd Listen(const std::string& path, int& error)
{
    sockaddr_un address{};
    CUniqueFd fd = SocketFor(path, address, error);
    if (!fd.IsValid())
    {
        return {};
    }
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 8) != 0)
    {
        error = errno;
        return {};
    }
    error = 0;
    return fd;
}

CUniqueFd Accept(int listener)
{
    // On Linux an accepted socket does not inherit the listener's flags, so both are asked for
    // again.
    return CUniqueFd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

Received Receive(int fd, uint8_t* payload, uint32_t capacity, Clock::time_point deadline)
{
    Received received;
    for (;;)
    {
        // The first byte of the message lands in tag and the rest directly in payload, with no
        // copy in between.
        iovec parts[2] = {{&received.tag, 1}, {payload, capacity}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        // MSG_TRUNC makes recvmsg return the message's real length even when the buffers are
        // smaller. With capacity 16, a message of 21 bytes gives length 21 and size 20, hence
        // TooLong; payload then holds its first 16 bytes, and the next call starts at the next
        // message.
        const ssize_t length = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_TRUNC);
        if (length > 0)
        {
            const auto size = static_cast<uint64_t>(length) - 1;
            received.size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
            received.outcome = size > capacity ? Outcome::TooLong : Outcome::Done;
            return received;
        }
        if (length == 0)
        {
            // Both sides only send messages of at least one byte, so this is the end of stream.
            received.outcome = Outcome::Closed;
            return received;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            received.outcome = IsClosedError(errno) ? Outcome::Closed : Outcome::Failed;
            return received;
        }
        // A wake-up does not promise a message: after a hang-up the next recvmsg returns 0 or an
        // error, which is sorted above.
        if (!WaitFor(fd, POLLIN, deadline))
        {
            received.outcome = Outcome::TimedOut;
            return received;
        }
    }
}

Received Await(int fd, uint8_t* payload, uint32_t capacity, Clock::time_point deadline)
{
    if (!WaitFor(fd, POLLIN, deadline))
    {
        Received received;
        received.outcome = Outcome::TimedOut;
        return received;
    }
    // The same deadline is passed on, so both steps together stay within it.
    return Receive(fd, payload, capacity, deadline);
}

Outcome Send(int fd, uint8_t tag, const uint8_t* payload, uint32_t size, Clock::time_point deadline)
{
    for (;;)
    {
        iovec parts[2] = {{&tag, 1}, {const_cast<uint8_t*>(payload), size}};
        msghdr message{};
        message.msg_iov = parts;
        // Without payload bytes the second part is left out, so payload may be null when size is
        // 0.
        message.msg_iovlen = size > 0 ? 2 : 1;
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of a SIGPIPE that would
        // end the process. A sequenced packet goes out whole or not at all, so there is no
        // remainder to send.
        if (::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        {
            return Outcome::Done;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            return IsClosedError(errno) ? Outcome::Closed : Outcome::Failed;
        }
        if (!WaitFor(fd, POLLOUT, deadline))
        {
            return Outcome::TimedOut;
        }
    }
}

Outcome SendNow(int fd, const Message* messages, uint32_t count, uint32_t& sent)
{
    constexpr uint32_t kBatch = 4;
    sent = 0;
    while (sent < count)
    {
        // Ten messages go as 4, 4 and 2. If the second call takes only 3, sent is 7 and the next
        // batch starts at message 7 with the remaining 3.
        const uint32_t batch = std::min(count - sent, kBatch);
        iovec parts[kBatch][2];
        mmsghdr headers[kBatch] = {};
        for (uint32_t i = 0; i < batch; ++i)
        {
            const Message& message = messages[sent + i];
            parts[i][0] = {const_cast<uint8_t*>(&message.tag), 1};
            parts[i][1] = {const_cast<uint8_t*>(message.payload), message.size};
            headers[i].msg_hdr.msg_iov = parts[i];
            headers[i].msg_hdr.msg_iovlen = message.size > 0 ? 2 : 1;
        }
        // When a later message of the batch fails, sendmmsg returns the count before it. The loop
        // then starts at the failed one, and its error shows in errno if it fails again.
        const int done = ::sendmmsg(fd, headers, batch, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (done > 0)
        {
            sent += static_cast<uint32_t>(done);
            continue;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            // No room now: sent already is the index of the first message left over, so the caller
            // can go on from there.
            return Outcome::TimedOut;
        }
        return IsClosedError(errno) ? Outcome::Closed : Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace seqpacket
