// The serving side of the simulator transport: one listening socket per simulated unit, several
// connections to each (discovery probes come and go while the updater holds the unit). The units
// are shared out among a few threads, each watching its units' sockets with epoll and handling
// one message per ready socket and round; a unit and its connections belong to one thread
// only, so each unit sees its packets one at a time and in order. A unit keeps 16 connections:
// a new one beyond them closes the oldest that does not hold the unit, so idle connections never
// lock a host out. One connection at a time
// holds a unit (SimWire.h): a claim from another is answered busy, and the unit is free again
// when its holder's connection ends. The server never blocks on a client: a message that cannot
// be sent at once is dropped and logged.
#pragma once

#include "SeqPacketSocket.h"
#include "SimDevice.h"
#include "UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSimServer
{
public:
    using LogSink = std::function<void(const std::string& line)>;

    // threads: how many threads serve the units at most; 0 for one per processor. Never more
    // than there are units. log may be called from any of them, one line at a time.
    explicit CSimServer(LogSink log = {}, unsigned threads = 0);
    // Closes every socket and removes the socket files it made (those still its own).
    ~CSimServer();

    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Serves device on a new socket at socketPath; the device must outlive the server. A stale
    // socket file there (nobody listening) is replaced; a live socket or any other file is left
    // alone and refused with one line in reason.
    bool AddUnit(const std::filesystem::path& socketPath, ISimDevice& device, std::string& reason);

    // Serves until stopFd becomes readable or hangs up (a pipe, an eventfd, a signalfd), from
    // the calling thread and the others it starts; they have ended when it returns.
    void Serve(int stopFd);

    // The sockets still served (a unit that has gone is no longer served).
    std::vector<std::filesystem::path> SocketPaths() const;

private:
    struct Unit;

    // One serving thread: its epoll set, its buffers and its units whose power is cut.
    struct Worker
    {
        CUniqueFd epoll;
        std::vector<uint8_t> request;
        std::vector<uint8_t> reply;
        std::vector<Unit*> poweredOff; // in the order of m_units
    };

    struct Unit
    {
        std::filesystem::path path;
        ISimDevice* device = nullptr;
        CUniqueFd listener;
        dev_t fileDevice = 0;
        ino_t fileInode = 0;
        std::vector<CUniqueFd> connections;
        int holder = -1;          // the connection that holds the unit, or -1 when it is free
        uint32_t index = 0;       // in m_units
        Worker* worker = nullptr; // the thread that serves it, while serving
        // While its power is cut: when it comes back (steady clock).
        std::optional<std::chrono::steady_clock::time_point> powerBackAt;
    };

    // The epoll key of one of unit's sockets.
    static uint64_t Key(const Unit& unit, int fd);
    void Watch(const Worker& worker, int fd, uint64_t key);
    // One wait for worker's ready sockets and the handling of what came. True when the stop
    // descriptor fired (or waiting failed for good).
    bool ServeRound(Worker& worker);
    void AcceptAll(Unit& unit);
    // Handles the next message waiting on one connection. False when the connection has ended.
    bool HandleConnection(Unit& unit, int fd);
    bool HandleClaim(Unit& unit, int fd);
    bool HandlePacket(Unit& unit, int fd, uint32_t size, bool tooLong);
    // Sends messages in order; one that cannot go at once is dropped and logged. False when the
    // connection has ended.
    bool SendTo(Unit& unit, int fd, const seqpacket::Message* messages, uint32_t count);
    bool SendTo(Unit& unit, int fd, uint8_t tag, const uint8_t* payload, uint32_t size);
    void CloseConnection(Unit& unit, int fd);
    void Unplug(Unit& unit);
    // The unit's power is cut: unplugged until it is due back.
    void CutPower(Unit& unit);
    // The power of a unit that lost it comes back: its socket is made again at its place.
    void PowerBack(Unit& unit);
    // Notes that unit's power is cut, for its worker to bring it back when it is due.
    static void NotePoweredOff(Unit& unit);
    // How long worker may wait before a unit of its own is due back (-1: for ever).
    int WaitBound(const Worker& worker) const;
    // Listens at unit's path and notes the socket file made there, so that only that file is
    // ever removed. False, with the cause in error, when it cannot listen.
    bool Listen(Unit& unit, int& error);
    void RemoveSocketFile(Unit& unit);
    void Log(const std::string& line) const;

    LogSink m_log;
    mutable std::mutex m_logLock;
    unsigned m_threads;
    std::vector<std::unique_ptr<Unit>> m_units;
};
