// Exchanges per second between the link and a simulated unit: WriteMemory of 992 bytes, that is
// a 1024-byte request and a 32-byte reply, in process and over the simulator transport.
#include "InProcessUnits.h"
#include "SimServer.h"
#include "SimTransport.h"
#include "SimulatedUnit.h"
#include "USBInterface.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// Writes 992-byte chunks over and over into the same megabyte, so the unit's memory stays small.
void WriteChunks(benchmark::State& state, CUSBInterface& link)
{
    if (link.Open() != 0 || link.Identify() != 0 || link.m_MaxDataBytes != 992)
    {
        state.SkipWithError("the link did not open or identify the unit");
        return;
    }
    const std::vector<uint8_t> chunk(992, 0xA5);
    uint32_t index = 0;
    for (auto _ : state)
    {
        const uint32_t address = 0x80000000u + 992u * (index++ % 1024u);
        if (link.WriteMemory(address, 992, chunk.data(), 1, 8) != 992)
        {
            state.SkipWithError("a write failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 1024);
}

void BM_WriteMemoryInProcess(benchmark::State& state)
{
    CSimulatedUnit unit(SimUnitConfig{});
    CInProcessEnumerator enumerator;
    enumerator.Add("unit0", unit);
    CUSBInterface link(enumerator);
    WriteChunks(state, link);
}
BENCHMARK(BM_WriteMemoryInProcess);

// A unit served on a socket in a private temporary folder by a server thread of this process.
class CSocketUnit
{
public:
    CSocketUnit()
    {
        std::string pattern = "/tmp/lumo-bench-XXXXXX";
        int stop[2];
        if (::mkdtemp(pattern.data()) == nullptr || ::pipe(stop) != 0)
        {
            throw std::runtime_error("cannot set up the socket unit");
        }
        m_stopRead.Reset(stop[0]);
        m_stopWrite.Reset(stop[1]);
        m_folder = pattern;
        std::string reason;
        if (!m_server.AddUnit(m_folder / "unit0", m_unit, reason))
        {
            throw std::runtime_error(reason);
        }
        m_thread = std::thread([this] { m_server.Serve(m_stopRead.Get()); });
    }
    ~CSocketUnit()
    {
        const char byte = 0;
        (void)::write(m_stopWrite.Get(), &byte, 1);
        m_thread.join();
    }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    CSimulatedUnit m_unit{SimUnitConfig{}};
    CSimServer m_server;
    CUniqueFd m_stopRead;
    CUniqueFd m_stopWrite;
    std::thread m_thread;
};

void BM_WriteMemoryOverSocket(benchmark::State& state)
{
    CSocketUnit served;
    SimTransportOptions options;
    options.folder = served.Folder();
    auto enumerator = CreateSimTransportEnumerator(options);
    {
        CUSBInterface link(*enumerator);
        WriteChunks(state, link);
    }
    std::filesystem::remove_all(served.Folder());
}
BENCHMARK(BM_WriteMemoryOverSocket)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
