// CUSBInterface::CaptureSamples: the diagnostic loop that records the unit's sample data.
#include "USBInterface.h"

#include "ByteOrder.h"
#include "DeviceCommands.h"
#include "DocumentsFolder.h"
#include "LinkErrors.h"
#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

static_assert(std::size(CUSBInterface::kSampleFiles) == kSampleChannels);

// One sample file, open for writing while the object lives. Remembers whether opening made it,
// so that a capture that cannot start leaves no file behind.
class CSampleFile
{
public:
    // Opens path for writing without emptying it.
    bool Open(const std::filesystem::path& path)
    {
        m_Path = path;
        m_Fd.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (m_Fd.IsValid())
        {
            m_Created = true;
            return true;
        }
        if (errno != EEXIST)
        {
            return false;
        }
        m_Fd.Reset(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat info
        {
        };
        if (m_Fd.IsValid() && (fstat(m_Fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)))
        {
            m_Fd.Reset();
        }
        return m_Fd.IsValid();
    }

    // Takes back an Open: closes the file and removes it if Open made it.
    void Abandon()
    {
        m_Fd.Reset();
        if (m_Created)
        {
            unlink(m_Path.c_str());
            m_Created = false;
        }
    }

    bool Empty() { return ftruncate(m_Fd.Get(), 0) == 0; }

    bool Append(const uint8_t* data, size_t size)
    {
        while (size != 0)
        {
            const ssize_t written = write(m_Fd.Get(), data, size);
            if (written < 0 && errno == EINTR)
            {
                continue;
            }
            if (written <= 0)
            {
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

private:
    CUniqueFd m_Fd;
    bool m_Created = false;
    std::filesystem::path m_Path;
};

} // namespace

std::filesystem::path CUSBInterface::SamplesFolder()
{
    const std::filesystem::path documents = DocumentsFolder();
    return documents.empty() ? documents : documents / "Samples";
}

int32_t CUSBInterface::CaptureSamples(IStopRequest& stop)
{
    const std::filesystem::path folder = SamplesFolder();
    if (folder.empty())
    {
        return static_cast<int32_t>(kLinkCannotCreateFile);
    }
    std::error_code ec;
    const bool madeFolder = std::filesystem::create_directory(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
    {
        return static_cast<int32_t>(kLinkCannotCreateFile);
    }

    // Open all three before emptying any, so that a capture that cannot start destroys nothing.
    CSampleFile files[kSampleChannels];
    bool opened = true;
    for (uint32_t channel = 0; channel < kSampleChannels && opened; ++channel)
    {
        opened = files[channel].Open(folder / kSampleFiles[channel]);
    }
    if (!opened)
    {
        for (CSampleFile& file : files)
        {
            file.Abandon();
        }
        if (madeFolder)
        {
            std::filesystem::remove(folder, ec);
        }
        return static_cast<int32_t>(kLinkCannotCreateFile);
    }
    for (CSampleFile& file : files)
    {
        if (!file.Empty())
        {
            return static_cast<int32_t>(kLinkWriteFault);
        }
    }

    // The stop request is looked at after each cycle: a key pressed before the start still
    // gives one full cycle of all three channels.
    do
    {
        for (uint32_t channel = 0; channel < kSampleChannels; ++channel)
        {
            PrepareRequest(kCmdSamples);
            StoreLe32(m_TxBuffer + kSamplesChannelOffset, channel);
            if (!Exchange())
            {
                continue;
            }
            if (!files[channel].Append(m_RxBuffer + PACKET_HEADER_SIZE, ReceivedDataBytes()))
            {
                return static_cast<int32_t>(kLinkWriteFault);
            }
        }
    } while (!stop.StopRequested());
    return 0;
}

int32_t CUSBInterface::CaptureSamples()
{
    const std::unique_ptr<IStopRequest> keyPress = CreateKeyPressStop();
    return CaptureSamples(*keyPress);
}
