// CPU per exchange between the link and simulated units: WriteMemory of 992 bytes, that is a
// 1024-byte request and a 32-byte reply, in process and over the simulator transport. Over the
// socket the units are served by a server of this process on threads of its own, and the CPU
// of both sides is counted: cpu_us is the whole process (host and server) per exchange, host_us
// the host's threads, server_us the server's. With units:N, N hosts write at the same time,
// each to a unit of its own, all served by the one server from server_threads threads.
// BM_BarePingPong is the floor those figures stand on: the same 1024-byte request and 32-byte
// reply over a bare socket pair between two threads, sent and awaited with the transport's own
// socket calls, with no link and no unit behind them.
#include "InProcessUnits.h"
#include "SeqPacketSocket.h"
#include "SimServer.h"
#include "SimTransport.h"
#include "SimulatedUnit.h"
#include "USBInterface.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Exchanges each host makes between two meetings of all hosts.
constexpr uint32_t kExchangesPerRound = 64;

double Seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds(pthread_t thread)
{
    clockid_t clock{};
    timespec now{};
    if (::pthread_getcpuclockid(thread, &clock) != 0 || ::clock_gettime(clock, &now) != 0)
    {
        return 0;
    }
    return Seconds(now);
}

bool OpenAndIdentify(CUSBInterface& link)
{
    return link.Open() == 0 && link.Identify() == 0 && link.m_MaxDataBytes == 992;
}

// Writes 992-byte chunks over and over into the same megabyte, so the unit's memory stays small.
class CChunkWriter
{
public:
    bool WriteNext(CUSBInterface& link)
    {
        const uint32_t address = 0x80000000u + 992u * (m_index++ % 1024u);
        return link.WriteMemory(address, 992, m_chunk.data(), 1, 8) == 992;
    }

private:
    std::vector<uint8_t> m_chunk = std::vector<uint8_t>(992, 0xA5);
    uint32_t m_index = 0;
};

void BM_WriteMemoryInProcess(benchmark::State& state)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessEnumerator enumerator;
    enumerator.Add("unit0", unit);
    CUSBInterface link(enumerator);
    if (!OpenAndIdentify(link))
    {
        state.SkipWithError("the link did not open or identify the unit");
        return;
    }
    CChunkWriter writer;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
    {
        if (!writer.WriteNext(link))
        {
            state.SkipWithError("a write failed");
            return;
        }
    }
    // The server's CPU is all the process used that no host thread did: it may serve from
    // threads of its own.
    const double exchanges = static_cast<double>(state.iterations());
    state.counters["cpu_us"] = (ProcessCpuSeconds() - cpuBefore) * 1e6 / exchanges;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteMemoryInProcess);

// The counters of an exchange benchmark: the CPU of both sides, and of each, per exchange.
void SetExchangeCounters(benchmark::State& state, double exchanges, double hostCpu,
                         double serverCpu)
{
    state.counters["cpu_us"] = (hostCpu + serverCpu) * 1e6 / exchanges;
    state.counters["host_us"] = hostCpu * 1e6 / exchanges;
    state.counters["server_us"] = serverCpu * 1e6 / exchanges;
    state.SetItemsProcessed(static_cast<int64_t>(exchanges));
}

// The transport's own socket calls (seqpacket::Send, Await, Receive) on a socket pair, with no
// link and no unit behind them.
void BM_BarePingPong(benchmark::State& state)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
    {
        state.SkipWithError("no socket pair");
        return;
    }
    CUniqueFd hostEnd(pair[0]);
    CUniqueFd unitEnd(pair[1]);
    constexpr uint8_t kTag = 1;
    const auto deadline = [] { return seqpacket::Clock::now() + std::chrono::seconds(5); };
    std::atomic<double> unitCpu{0};
    std::thread unit(
        [&]
        {
            const double before = ThreadCpuSeconds(::pthread_self());
            std::vector<uint8_t> request(1024);
            const std::vector<uint8_t> reply(32, 0x5A);
            while (seqpacket::Receive(unitEnd.Get(), request.data(), 1024, deadline()).outcome ==
                       seqpacket::Outcome::Done &&
                   seqpacket::Send(unitEnd.Get(), kTag, reply.data(), 32, deadline()) ==
                       seqpacket::Outcome::Done)
            {
            }
            unitCpu = ThreadCpuSeconds(::pthread_self()) - before;
        });
    const std::vector<uint8_t> request(1024, 0xA5);
    std::vector<uint8_t> reply(32);
    bool failed = false;
    const double hostBefore = ThreadCpuSeconds(::pthread_self());
    for (auto _ : state)
    {
        if (seqpacket::Send(hostEnd.Get(), kTag, request.data(), 1024, deadline()) !=
                seqpacket::Outcome::Done ||
            seqpacket::Await(hostEnd.Get(), reply.data(), 32, deadline()).outcome !=
                seqpacket::Outcome::Done)
        {
            failed = true;
            break;
        }
    }
    const double hostCpu = ThreadCpuSeconds(::pthread_self()) - hostBefore;
    ::shutdown(hostEnd.Get(), SHUT_RDWR);
    unit.join();
    if (failed)
    {
        state.SkipWithError("an exchange failed");
        return;
    }
    SetExchangeCounters(state, static_cast<double>(state.iterations()), hostCpu, unitCpu);
}
BENCHMARK(BM_BarePingPong)->UseRealTime();

// Units served on sockets in a private temporary folder by a server of this process, each in a
// folder of its own so that each host finds its own.
class CSocketUnits
{
public:
    CSocketUnits(uint32_t count, unsigned threads) : m_server({}, threads)
    {
        std::string pattern = "/tmp/lumo-bench-XXXXXX";
        int stop[2];
        if (::mkdtemp(pattern.data()) == nullptr || ::pipe(stop) != 0)
        {
            throw std::runtime_error("cannot set up the socket units");
        }
        m_stopRead.Reset(stop[0]);
        m_stopWrite.Reset(stop[1]);
        m_folder = pattern;
        for (uint32_t i = 0; i < count; ++i)
        {
            SimUnitConfig config;
            config.name = "unit" + std::to_string(i);
            m_units.push_back(std::make_unique<CSimulatedUnit>(config));
            std::filesystem::create_directory(Folder(i));
            std::filesystem::permissions(Folder(i), std::filesystem::perms::owner_all);
            std::string reason;
            if (!m_server.AddUnit(Folder(i) / config.name, *m_units.back(), reason))
            {
                throw std::runtime_error(reason);
            }
        }
        m_thread = std::thread([this] { m_server.Serve(m_stopRead.Get()); });
    }
    ~CSocketUnits()
    {
        Stop();
        std::filesystem::remove_all(m_folder);
    }
    void Stop()
    {
        if (m_thread.joinable())
        {
            const char byte = 0;
            (void)::write(m_stopWrite.Get(), &byte, 1);
            m_thread.join();
        }
    }
    std::filesystem::path Folder(uint32_t unit) const { return m_folder / std::to_string(unit); }

private:
    std::filesystem::path m_folder;
    std::vector<std::unique_ptr<CSimulatedUnit>> m_units;
    CSimServer m_server;
    CUniqueFd m_stopRead;
    CUniqueFd m_stopWrite;
    std::thread m_thread;
};

void BM_WriteMemoryOverSocket(benchmark::State& state)
{
    const auto units = static_cast<uint32_t>(state.range(0));
    CSocketUnits served(units, static_cast<unsigned>(state.range(1)));
    std::vector<std::unique_ptr<IDeviceEnumerator>> enumerators;
    std::vector<std::unique_ptr<CUSBInterface>> links;
    for (uint32_t i = 0; i < units; ++i)
    {
        SimTransportOptions options;
        options.folder = served.Folder(i);
        enumerators.push_back(CreateSimTransportEnumerator(options));
        links.push_back(std::make_unique<CUSBInterface>(*enumerators.back()));
        if (!OpenAndIdentify(*links.back()))
        {
            state.SkipWithError("a link did not open or identify its unit");
            return;
        }
    }

    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::atomic<double> hostCpu{0};
    std::barrier meeting(static_cast<std::ptrdiff_t>(units));
    const auto host = [&](CUSBInterface& link)
    {
        CChunkWriter writer;
        const double before = ThreadCpuSeconds(::pthread_self());
        for (;;)
        {
            meeting.arrive_and_wait(); // the round begins
            if (done)
            {
                break;
            }
            for (uint32_t i = 0; i < kExchangesPerRound; ++i)
            {
                if (!writer.WriteNext(link))
                {
                    failed = true;
                }
            }
            meeting.arrive_and_wait(); // the round has ended
        }
        hostCpu = hostCpu + (ThreadCpuSeconds(::pthread_self()) - before);
    };

    std::vector<std::thread> others;
    for (uint32_t i = 1; i < units; ++i)
    {
        others.emplace_back(host, std::ref(*links[i]));
    }
    const double processBefore = ProcessCpuSeconds();
    const double mainBefore = ThreadCpuSeconds(::pthread_self());
    CChunkWriter writer;
    for (auto _ : state)
    {
        meeting.arrive_and_wait();
        for (uint32_t i = 0; i < kExchangesPerRound; ++i)
        {
            if (!writer.WriteNext(*links[0]))
            {
                failed = true;
            }
        }
        meeting.arrive_and_wait();
    }
    done = true;
    meeting.arrive_and_wait();
    for (std::thread& other : others)
    {
        other.join();
    }
    hostCpu = hostCpu + (ThreadCpuSeconds(::pthread_self()) - mainBefore);
    const double process = ProcessCpuSeconds() - processBefore;
    links.clear();
    served.Stop();
    if (failed)
    {
        state.SkipWithError("a write failed");
        return;
    }
    // The server's CPU is all the process used that no host thread did: it may serve from
    // threads of its own.
    const double exchanges =
        static_cast<double>(state.iterations()) * units * static_cast<double>(kExchangesPerRound);
    SetExchangeCounters(state, exchanges, hostCpu, process - hostCpu);
}
// server_threads 0: the server's choice (one per processor).
BENCHMARK(BM_WriteMemoryOverSocket)
    ->ArgNames({"units", "server_threads"})
    ->Args({1, 0})
    ->Args({32, 1})
    ->Args({32, 0})
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
