#include "PayloadTransfer.h"

#include "FormatText.h"
#include "PayloadContainer.h"
#include "Trace.h"
#include "UpdateBoxes.h"

#include <algorithm>
#include <memory>
#include <new>

CPayloadTransfer::CPayloadTransfer(CArithmeticCompression& codec, CUSBInterface& link,
                                   const IPayloadSource& payloads, IMessageBox& box,
                                   IUpdateLogSink& log, IUpdateView& view, std::string title)
    : m_Codec(codec), m_Link(link), m_Payloads(payloads), m_Box(box), m_Log(log), m_View(view),
      m_strTitle(std::move(title))
{
}

void CPayloadTransfer::Report(const std::string& text, bool errorBox)
{
    // The log is what a service person reads afterwards: every failure goes there too.
    m_Log.WriteLog(text);
    if (errorBox)
    {
        ShowErrorBox(m_Box, text);
    }
    else
    {
        ShowChunkFailureBox(m_Box, m_strTitle, text);
    }
}

TransferOutcome CPayloadTransfer::SendPayload(uint16_t resourceId, uint32_t targetAddress,
                                              bool preWrite, uint32_t step)
{
    const auto container = m_Payloads.Find(resourceId);
    if (!container || container->size() < payload::kHeaderSize ||
        container->size() - payload::kHeaderSize > UINT32_MAX)
    {
        Report(FormatText(kTextMissingPayload, static_cast<int>(resourceId)), true);
        return TransferOutcome::MissingPayload;
    }
    const uint32_t length = payload::ReadLength(container->data());
    const auto streamSize = static_cast<uint32_t>(container->size() - payload::kHeaderSize);

    // Computed in 64 bits: a length near 4 GiB must not wrap to a small buffer.
    const uint64_t bufferSize = static_cast<uint64_t>(length) + kPayloadSlack;
    std::unique_ptr<uint8_t[]> buffer;
    if (bufferSize <= kMaxPayloadBytes + kPayloadSlack)
    {
        // Zeroed, so that a splash payload shorter than 8 bytes pre-writes zeros after its bytes.
        buffer.reset(new (std::nothrow) uint8_t[bufferSize]());
    }
    if (!buffer)
    {
        Report(kTextNoMemory, true);
        return TransferOutcome::NoBuffer;
    }

    const uint32_t count = m_Codec.Decompress(container->data() + payload::kHeaderSize, streamSize,
                                              buffer.get(), length);

    if (preWrite)
    {
        m_Link.WriteMemory(kPreWriteAddress, 8, buffer.get(), 2, 8);
    }

    uint32_t pos = 0;
    uint32_t remaining = count;
    m_View.ShowProgress(step, 0, count);
    for (;;)
    {
        const uint32_t chunk = std::min(remaining, m_Link.m_MaxDataBytes);
        if (chunk == 0)
        {
            if (remaining != 0)
            {
                // A link that allows no data cannot finish the payload: that is a failure,
                // never a completed payload.
                Report(FormatText(kTextChunkFailed, static_cast<int>(pos), 0), false);
                return TransferOutcome::FailedChunk;
            }
            return TransferOutcome::Completed;
        }
        const uint32_t written =
            m_Link.WriteMemory(targetAddress + pos, chunk, buffer.get() + pos, 1, 8);
        if (written == 0)
        {
            Report(FormatText(kTextChunkFailed, static_cast<int>(pos), static_cast<int>(chunk)),
                   false);
            return TransferOutcome::FailedChunk;
        }
        pos += chunk;
        remaining -= chunk;
        m_View.ShowProgress(step, pos, count);
        if (pos % 256 == 0)
        {
            Trace("\n%x", pos);
        }
    }
}
