#include "ReadMemoryCommand.h"

#include "FileIo.h"
#include "IdentifiedUnit.h"
#include "PacketHeader.h"
#include "ProgressBar.h"
#include "TerminalSize.h"
#include "USBInterface.h"

#include <algorithm>
#include <vector>

namespace
{

// The selector of the payload writes: the memory they go to.
constexpr uint16_t kReadSelector = 1;

} // namespace

int RunReadMemory(const ReadRequest& request, IDeviceEnumerator& units, std::FILE* out,
                  std::FILE* err, bool terminal, bool outputIsTerminal)
{
    if (request.file == kStandardOutputName && outputIsTerminal)
    {
        // Binary bytes on a terminal show nothing useful and may set it in odd modes.
        std::fprintf(err, "lumo-update: --read: standard output is a terminal, and the unit's "
                          "memory is binary; redirect it (--read ADDRESS LENGTH - > FILE, or "
                          "| xxd) or name a FILE\n");
        return kNoUnit;
    }
    CUSBInterface link(units);
    if (int status = 0; !OpenIdentifiedUnit(link, err, status))
    {
        return status;
    }
    const bool toStandardOutput = request.file == kStandardOutputName;
    const std::string where = toStandardOutput ? "standard output" : request.file;
    const int width = TerminalWidth(out, 80);
    const uint32_t perPacket = std::min(link.m_MaxDataBytes, PACKET_DATA_CAPACITY);
    std::vector<uint8_t> bytes(request.length);
    uint32_t pos = 0;
    while (pos < request.length)
    {
        const uint32_t asked = std::min(request.length - pos, perPacket);
        const uint32_t got =
            link.ReadMemory(request.address + pos, asked, bytes.data() + pos, kReadSelector);
        pos += got;
        if (terminal)
        {
            std::fprintf(out, "\r%s\x1b[K",
                         ProgressBarText(width, static_cast<double>(pos) / request.length, "read",
                                         pos, request.length)
                             .c_str());
            std::fflush(out);
        }
        if (got != asked)
        {
            if (terminal)
            {
                std::fputc('\n', out);
            }
            std::fprintf(err,
                         "lumo-update: the display unit gave %u of %u bytes: it stopped at "
                         "0x%08X; %s was not written\n",
                         pos, request.length, request.address + pos, where.c_str());
            return kNoAnswer;
        }
    }
    if (terminal)
    {
        std::fputc('\n', out);
    }
    std::string error;
    if (!(toStandardOutput ? fileio::WriteToStandardOutput(bytes, error)
                           : fileio::WriteFileAtomically(request.file, bytes, error)))
    {
        std::fprintf(err, "lumo-update: %s\n", error.c_str());
        return kNoUnit;
    }
    std::fprintf(out, "Read %u bytes from 0x%08X into %s\n", request.length, request.address,
                 where.c_str());
    return 0;
}
