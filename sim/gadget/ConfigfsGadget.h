// One USB gadget made through configfs, with one FunctionFS function: the device a host sees
// when a simulated unit is served on a USB device controller.
//
// Make() builds the gadget (ids, strings, one configuration, the Microsoft OS descriptor
// settings with the configuration linked into os_desc/) and mounts its FunctionFS instance;
// the caller then writes the function's descriptors to ep0 and calls Bind(). Everything made is
// taken down again in reverse order by the destructor.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct GadgetSettings
{
    std::string name;           // the gadget's and the FunctionFS instance's name
    std::string controller;     // the UDC to bind to; empty: the first one present
    bool fullSpeedOnly = false; // present the unit as a full-speed device (64-byte packets)
    std::string serialNumber;
};

class CConfigfsGadget
{
public:
    CConfigfsGadget() = default;
    ~CConfigfsGadget();

    CConfigfsGadget(const CConfigfsGadget&) = delete;
    CConfigfsGadget& operator=(const CConfigfsGadget&) = delete;

    // False with one line in reason (what failed and what to do) when the gadget cannot be made.
    bool Make(const GadgetSettings& settings, std::string& reason);

    // Where the function's ep0 and endpoint files are.
    const std::filesystem::path& FunctionFsFolder() const { return m_Mount; }

    // Binds the gadget to its controller: the host sees the device plugged in.
    bool Bind(std::string& reason);
    // Unbinds it: the host sees the device unplugged. Safe to call twice.
    void Unbind();
    const std::string& Controller() const { return m_Controller; }

private:
    // Records what was made, so that the destructor takes it down.
    bool MakeFolder(const std::filesystem::path& path, std::string& reason);
    bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link,
                  std::string& reason);

    std::filesystem::path m_Root;
    std::filesystem::path m_Mount;
    std::string m_Controller;
    bool m_Mounted = false;
    bool m_Bound = false;
    // Folders and links made, in order; removed in reverse.
    std::vector<std::filesystem::path> m_Made;
};

// The USB device controllers present (/sys/class/udc), sorted.
std::vector<std::string> DeviceControllers();
