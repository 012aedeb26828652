#include "PayloadTransfer.h"

#include "FormatText.h"
#include "Trace.h"
#include "UpdateBoxes.h"

#include <algorithm>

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
    ExpandedPayload payload;
    switch (ExpandPayload(m_Payloads, resourceId, m_Codec, payload))
    {
    case ExpansionOutcome::Expanded:
        break;
    case ExpansionOutcome::NoBuffer:
        Report(kTextNoMemory, true);
        return TransferOutcome::NoBuffer;
    case ExpansionOutcome::Missing:
    case ExpansionOutcome::Damaged:
        Report(FormatText(kTextMissingPayload, static_cast<int>(resourceId)), true);
        return TransferOutcome::MissingPayload;
    }
    const uint8_t* bytes = payload.buffer.get();
    const uint32_t count = payload.count;

    if (preWrite)
    {
        // Not a condition of the update: older units refuse this address. A front end may say so.
        const uint32_t taken = m_Link.WriteMemory(kPreWriteAddress, kPreWriteBytes, bytes, 2, 8);
        if (taken < kPreWriteBytes)
        {
            m_View.ShowPreWriteNotTaken(taken);
        }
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
        if (m_View.CancelRequested())
        {
            return TransferOutcome::Interrupted;
        }
        const uint32_t written = m_Link.WriteMemory(targetAddress + pos, chunk, bytes + pos, 1, 8);
        if (written == 0)
        {
            Report(FormatText(kTextChunkFailed, static_cast<int>(pos), static_cast<int>(chunk)),
                   false);
            return TransferOutcome::FailedChunk;
        }
        // Only what the unit confirmed counts; a report above the chunk counts as the chunk.
        const uint32_t stored = std::min(written, chunk);
        pos += stored;
        remaining -= stored;
        m_View.ShowProgress(step, pos, count);
        if (pos % 256 == 0)
        {
            Trace("\n%x", pos);
        }
    }
}
