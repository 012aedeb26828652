/*
 * Runs two diagnostic commands on the first unit offered: one records its samples into files until
 * it is told to stop, the other prints one file entry. Both open and identify the unit through the
 * same helper and return its status when that fails. The capture settles everything about its
 * files before it touches the unit, so a refusal costs no connection.
 */
#include "DiagnosticCommands.h"

#include "IdentifiedUnit.h"
#include "LinkErrors.h"
#include "StopRequest.h"
#include "StopSignals.h"
#include "USBInterface.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace
{

constexpr int kNoSuchEntry = 3;

// A key on the terminal (or standard input's end), or a stop signal, ends the capture.
class CKeyOrSignalStop : public IStopRequest
{
public:
    CKeyOrSignalStop() : m_Key(CreateKeyPressStop()) {}

    // The signal is looked at first; once one has arrived, the key is no longer polled.
    bool StopRequested() override { return StopSignalArrived() || m_Key->StopRequested(); }

private:
    std::unique_ptr<IStopRequest> m_Key;
};

} // namespace

int RunCaptureSamples(IDeviceEnumerator& units, bool overwrite, std::FILE* out, std::FILE* err)
{
    const std::filesystem::path folder = CUSBInterface::SamplesFolder();
    if (folder.empty())
    {
        std::fprintf(err, "lumo-update: there is no documents or home folder for the samples\n");
        return kNoUnit;
    }
    if (!overwrite)
    {
        // One file that holds data is enough to refuse the whole capture. The error_code form
        // keeps a missing file from throwing: it sets ec, and the file counts as free, as does one
        // of 0 bytes.
        for (const char* name : CUSBInterface::kSampleFiles)
        {
            std::error_code ec;
            const auto size = std::filesystem::file_size(folder / name, ec);
            if (!ec && size != 0)
            {
                std::fprintf(err,
                             "lumo-update: %s already holds %ju bytes of samples, which a new "
                             "capture would empty: move them away, or give --overwrite\n",
                             (folder / name).c_str(), static_cast<uintmax_t>(size));
                return kNoUnit;
            }
        }
    }

    CUSBInterface link(units);
    if (int status = 0; !OpenIdentifiedUnit(link, err, status))
    {
        return status;
    }
    // Must come before the capture, whose stop object asks on each poll whether a signal has
    // arrived.
    InstallStopSignals(nullptr);
    std::fprintf(out,
                 "Capturing the unit's samples into %s (channels 0, 1 and 2); press a key or "
                 "Ctrl+C to stop.\n",
                 folder.c_str());
    // Output to a pipe or file is buffered, so without this the instructions could stay unseen
    // until the capture is over.
    std::fflush(out);
    CKeyOrSignalStop stop;
    const int32_t result = link.CaptureSamples(stop);
    if (result == static_cast<int32_t>(kLinkCannotCreateFile))
    {
        std::fprintf(err, "lumo-update: the sample files cannot be made in %s\n", folder.c_str());
        return kNoUnit;
    }
    if (result != 0)
    {
        std::fprintf(err, "lumo-update: the sample files in %s could not be written in full\n",
                     folder.c_str());
        return kNoUnit;
    }
    std::fprintf(out, "Stopped. The samples are in %s:\n", folder.c_str());
    size_t channel = 0;
    for (const char* name : CUSBInterface::kSampleFiles)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(folder / name, ec);
        // Channel numbers follow the order of kSampleFiles. On an error file_size returns the
        // largest uintmax_t, so 0 is printed instead.
        std::fprintf(out, "  channel %zu: %-17s %ju bytes\n", channel++, name,
                     static_cast<uintmax_t>(ec ? 0 : size));
    }
    return 0;
}

int RunFindFile(IDeviceEnumerator& units, uint32_t id, std::FILE* out, std::FILE* err)
{
    CUSBInterface link(units);
    if (int status = 0; !OpenIdentifiedUnit(link, err, status))
    {
        return status;
    }
    uint8_t entry[16] = {};
    if (!link.FindFileInfo(id, entry))
    {
        // A missing entry is an answer, not a failure of the command, so it goes to out and has a
        // status of its own.
        std::fprintf(out, "The unit has no file entry %u (0x%08X).\n", id, id);
        return kNoSuchEntry;
    }
    std::fprintf(out, "File entry %u (0x%08X):", id, id);
    for (const uint8_t byte : entry)
    {
        std::fprintf(out, " %02X", byte);
    }
    std::fputc('\n', out);
    return 0;
}
