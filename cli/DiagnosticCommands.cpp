#include "DiagnosticCommands.h"

#include "DocumentsFolder.h"
#include "LinkErrors.h"
#include "StopRequest.h"
#include "StopSignals.h"
#include "USBInterface.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace
{

constexpr int kNoUnit = 1;
constexpr int kNoAnswer = 2;
constexpr int kNoSuchEntry = 3;

// Where CaptureSamples writes, channel by channel.
constexpr std::array<const char*, 3> kSampleFiles = {"SamplesChan0.bin", "SamplesChan1.bin",
                                                     "Cam.bin"};

std::filesystem::path SamplesFolder()
{
    const std::filesystem::path documents = DocumentsFolder();
    return documents.empty() ? documents : documents / "Samples";
}

// Opens and identifies the unit; false after saying why on err, with the exit status in status.
bool OpenUnit(CUSBInterface& link, std::FILE* err, int& status)
{
    if (link.Open() != 0)
    {
        std::fprintf(err, "lumo-update: no display unit could be opened: %s\n",
                     link.LastOpenReason().c_str());
        status = kNoUnit;
        return false;
    }
    if (link.Identify() != 0)
    {
        std::fprintf(err, "lumo-update: the display unit does not answer (Identify failed)\n");
        status = kNoAnswer;
        return false;
    }
    return true;
}

// A key on the terminal (or standard input's end), or a stop signal, ends the capture.
class CKeyOrSignalStop : public IStopRequest
{
public:
    CKeyOrSignalStop() : m_Key(CreateKeyPressStop()) {}

    bool StopRequested() override { return StopSignalArrived() || m_Key->StopRequested(); }

private:
    std::unique_ptr<IStopRequest> m_Key;
};

} // namespace

int RunCaptureSamples(IDeviceEnumerator& units, bool overwrite, std::FILE* out, std::FILE* err)
{
    const std::filesystem::path folder = SamplesFolder();
    if (folder.empty())
    {
        std::fprintf(err, "lumo-update: there is no documents or home folder for the samples\n");
        return kNoUnit;
    }
    if (!overwrite)
    {
        for (const char* name : kSampleFiles)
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
    int status = 0;
    if (!OpenUnit(link, err, status))
    {
        return status;
    }
    InstallStopSignals(nullptr);
    std::fprintf(out,
                 "Capturing the unit's samples into %s (channels 0, 1 and 2); press a key or "
                 "Ctrl+C to stop.\n",
                 folder.c_str());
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
    for (size_t channel = 0; channel < kSampleFiles.size(); ++channel)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(folder / kSampleFiles[channel], ec);
        std::fprintf(out, "  channel %zu: %-17s %ju bytes\n", channel, kSampleFiles[channel],
                     static_cast<uintmax_t>(ec ? 0 : size));
    }
    return 0;
}

int RunFindFile(IDeviceEnumerator& units, uint32_t id, std::FILE* out, std::FILE* err)
{
    CUSBInterface link(units);
    int status = 0;
    if (!OpenUnit(link, err, status))
    {
        return status;
    }
    uint8_t entry[16] = {};
    if (!link.FindFileInfo(id, entry))
    {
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
