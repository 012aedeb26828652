// The link against a display-unit-sim process, over the simulator transport: found, identified,
// and a megabyte written in full packets and read back.
#include "LinkErrors.h"
#include "SimFolder.h"
#include "SimProcess.h"
#include "SimTransport.h"
#include "SimulatedUnit.h"
#include "SystemEnumerator.h"
#include "TestFolder.h"
#include "USBInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace
{

TEST(SimulatorLink, FindsIdentifiesWritesAndReadsBackAMegabyte)
{
    CTestFolder folder;
    const auto units = folder / "units";
    CSimProcess sim;
    ASSERT_TRUE(sim.Start(DISPLAY_UNIT_SIM, {"--dir", units.string()}));
    const std::string socket = (units / "unit0").string();
    ASSERT_EQ(sim.FirstLine(), "ready: " + socket);

    // The system enumerator lists it after the real units, from the folder the environment names.
    ASSERT_EQ(::setenv(kSimFolderVariable, units.c_str(), 1), 0);
    std::vector<PresentDevice> devices;
    std::string reason;
    EXPECT_EQ(CreateSystemEnumerator()->List(kDisplayUnitInterfaceGuid, devices, reason), kLinkOk)
        << reason;
    ::unsetenv(kSimFolderVariable);
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(),
                            [&](const PresentDevice& d) { return d.path == "sim:" + socket; }));

    // The writes go only to the simulated unit, never to a real one that may be plugged in.
    SimTransportOptions options;
    options.folder = units;
    auto enumerator = CreateSimTransportEnumerator(options);
    CUSBInterface link(*enumerator);
    ASSERT_EQ(link.Open(), kLinkOk) << link.LastOpenReason();

    uint32_t type = 0;
    uint32_t version = 0;
    uint32_t boot = 1;
    ASSERT_EQ(link.Identify(&type, &version, &boot), 0);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(version, 0x07001100u);
    EXPECT_EQ(boot, 0u);
    ASSERT_EQ(link.m_MaxDataBytes, 992u);

    constexpr uint32_t kSize = 1 << 20;
    constexpr uint32_t kAddress = 0x00200000;
    std::vector<uint8_t> data(kSize);
    uint32_t state = 12345;
    for (uint8_t& byte : data)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    for (uint32_t pos = 0; pos < kSize; pos += 992)
    {
        const uint32_t chunk = std::min(992u, kSize - pos);
        ASSERT_EQ(link.WriteMemory(kAddress + pos, chunk, data.data() + pos, 1, 8), chunk)
            << "at " << pos;
    }
    std::vector<uint8_t> back(kSize);
    EXPECT_EQ(link.ReadMemory(kAddress, kSize, back.data(), 1), kSize);
    EXPECT_TRUE(back == data);

    link.Close();
    EXPECT_EQ(sim.Stop(SIGTERM), 0) << sim.Errors();
    EXPECT_EQ(sim.Errors(), ""); // nothing odd was noticed
}

} // namespace
