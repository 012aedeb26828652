/*
 * Builds a USB gadget out of configfs folders, links and attribute files, mounts the FunctionFS
 * instance behind it and ties it to a device controller. Make() has to come first, because it sets
 * the root path and controller name that Bind() and Unbind() write with. Each folder or link made
 * under configfs goes into one list, so a Make() that stops halfway needs no cleanup of its own:
 * the destructor works from that list.
 */
#include "ConfigfsGadget.h"

#include "DisplayUnitIds.h"
#include "MsOsLayout.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

const fs::path kGadgetRoot = "/sys/kernel/config/usb_gadget";
const fs::path kControllers = "/sys/class/udc";

bool WriteAttribute(const fs::path& file, const std::string& value, std::string& reason)
{
    std::ofstream out(file);
    out << value;
    // The stream buffers the value, so the kernel sees and judges it only at this flush; without
    // it the check below would pass before anything was written.
    out.flush();
    if (!out)
    {
        reason = "cannot write '" + value + "' to " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// digits counts the hex digits without the prefix: Hex(0x1d, 4) gives "0x001d".
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

} // namespace

std::vector<std::string> DeviceControllers()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the caller sees no controllers.
    for (const fs::directory_entry& entry : fs::directory_iterator(kControllers, error))
    {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the default that Make() takes from the front
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool CConfigfsGadget::MakeFolder(const fs::path& path, std::string& reason)
{
    // A folder that exists already fails here and is not recorded, so the destructor leaves a
    // gadget set up by someone else under the same name alone.
    if (::mkdir(path.c_str(), 0755) != 0)
    {
        reason = "cannot make " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    m_Made.push_back(path);
    return true;
}

bool CConfigfsGadget::MakeLink(const fs::path& target, const fs::path& link, std::string& reason)
{
    if (::symlink(target.c_str(), link.c_str()) != 0)
    {
        reason = "cannot link " + link.string() + ": " + std::strerror(errno);
        return false;
    }
    m_Made.push_back(link);
    return true;
}

bool CConfigfsGadget::Make(const GadgetSettings& settings, std::string& reason)
{
    if (!fs::is_directory(kGadgetRoot))
    {
        reason = kGadgetRoot.string() +
                 " is missing: load the libcomposite and usb_f_fs modules and mount configfs "
                 "on /sys/kernel/config";
        return false;
    }
    m_Controller = settings.controller;
    if (m_Controller.empty())
    {
        const std::vector<std::string> controllers = DeviceControllers();
        if (controllers.empty())
        {
            reason = "no USB device controller is present (/sys/class/udc is empty): use a "
                     "board's OTG port or load dummy_hcd";
            return false;
        }
        m_Controller = controllers.front();
    }

    m_Root = kGadgetRoot / settings.name;
    const fs::path config = m_Root / "configs/c.1";
    const fs::path function = m_Root / ("functions/ffs." + settings.name);
    // The chain stops at the first failure, whose text is then in reason. Order matters: configfs
    // creates the attribute files along with their folder, and a link needs its target. For the
    // name "unit0" the function is functions/ffs.unit0, linked as configs/c.1/ffs.unit0.
    const bool made =
        MakeFolder(m_Root, reason) &&
        WriteAttribute(m_Root / "idVendor", Hex(kDisplayUnitVendorId, 4), reason) &&
        WriteAttribute(m_Root / "idProduct", Hex(kDisplayUnitProductId, 4), reason) &&
        WriteAttribute(m_Root / "bcdUSB", "0x0200", reason) &&
        (!settings.fullSpeedOnly || WriteAttribute(m_Root / "max_speed", "full-speed", reason)) &&
        MakeFolder(m_Root / "strings/0x409", reason) &&
        WriteAttribute(m_Root / "strings/0x409/manufacturer", "LumoUpdate", reason) &&
        WriteAttribute(m_Root / "strings/0x409/product", "Display Unit (simulated)", reason) &&
        (settings.serialNumber.empty() ||
         WriteAttribute(m_Root / "strings/0x409/serialnumber", settings.serialNumber, reason)) &&
        MakeFolder(config, reason) && MakeFolder(config / "strings/0x409", reason) &&
        WriteAttribute(config / "strings/0x409/configuration", "display unit", reason) &&
        WriteAttribute(config / "MaxPower", "100", reason) && MakeFolder(function, reason) &&
        MakeLink(function, config / ("ffs." + settings.name), reason) &&
        WriteAttribute(m_Root / "os_desc/use", "1", reason) &&
        WriteAttribute(m_Root / "os_desc/b_vendor_code", Hex(kDisplayUnitMsOsVendorCode, 2),
                       reason) &&
        WriteAttribute(m_Root / "os_desc/qw_sign", msos::kOsStringSignature, reason) &&
        MakeLink(config, m_Root / "os_desc/c.1", reason);
    if (!made)
    {
        return false;
    }

    // Set before the mount is tried, so the destructor removes this folder even when mounting
    // fails.
    m_Mount = fs::temp_directory_path() / ("lumo-ffs-" + settings.name);
    std::error_code error;
    fs::create_directories(m_Mount, error);
    // The mount source names the FunctionFS instance and must equal the part behind "ffs." in the
    // function folder's name.
    if (::mount(settings.name.c_str(), m_Mount.c_str(), "functionfs", 0, nullptr) != 0)
    {
        reason = "cannot mount FunctionFS instance " + settings.name + " on " + m_Mount.string() +
                 ": " + std::strerror(errno);
        return false;
    }
    m_Mounted = true;
    return true;
}

bool CConfigfsGadget::Bind(std::string& reason)
{
    if (!WriteAttribute(m_Root / "UDC", m_Controller, reason))
    {
        return false;
    }
    m_Bound = true;
    return true;
}

void CConfigfsGadget::Unbind()
{
    if (m_Bound)
    {
        // A line end alone: an empty write never reaches the attribute, and leaves it bound.
        std::string ignored;
        WriteAttribute(m_Root / "UDC", "\n", ignored);
        m_Bound = false;
    }
}

CConfigfsGadget::~CConfigfsGadget()
{
    // The mount can go only when no file in it is open, so whoever holds ep0 or the endpoint files
    // must close them before this runs.
    Unbind();
    if (m_Mounted)
    {
        ::umount(m_Mount.c_str());
    }
    if (!m_Mount.empty())
    {
        ::rmdir(m_Mount.c_str());
    }
    // configfs takes folders down with rmdir and links with unlink, innermost first.
    for (auto made = m_Made.rbegin(); made != m_Made.rend(); ++made)
    {
        // unlink fails on a folder and leaves it untouched, so trying it first spares the list a
        // note of which entries are links.
        if (::unlink(made->c_str()) != 0)
        {
            ::rmdir(made->c_str());
        }
    }
}
