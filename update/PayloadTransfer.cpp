#include "PayloadTransfer.h"

#include "FailureCauses.h"
#include "FormatText.h"
#include "PayloadPlan.h"
#include "PayloadVerify.h"
#include "Trace.h"
#include "UpdateBoxes.h"

#include <algorithm>
#include <cstring>

CPayloadTransfer::CPayloadTransfer(CArithmeticCompression& codec, CUSBInterface& link,
                                   const IPayloadSource& payloads, IMessageBox& box,
                                   IUpdateLogSink& log, IUpdateView& view, std::string title)
    : m_Codec(codec), m_Link(link), m_Payloads(payloads), m_Box(box), m_Log(log), m_View(view),
      m_strTitle(std::move(title))
{
}

void CPayloadTransfer::Report(const std::string& text, bool errorBox, const BoxNote& note)
{
    // The log is what a service person reads afterwards: every failure goes there too.
    m_strLastReport = text;
    m_Log.WriteLog(text);
    if (errorBox)
    {
        ShowErrorBox(m_Box, text, note);
    }
    else
    {
        ShowChunkFailureBox(m_Box, m_strTitle, text, note);
    }
}

TransferOutcome CPayloadTransfer::SendPayload(uint16_t resourceId, uint32_t targetAddress,
                                              bool preWrite, uint32_t step)
{
    // Payloads shared by several attempts were expanded and proven once, for all of them.
    if (const std::vector<uint8_t>* shared = m_Payloads.Expanded(resourceId);
        shared != nullptr && shared->size() <= kMaxPayloadBytes)
    {
        return WriteExpanded(shared->data(), static_cast<uint32_t>(shared->size()), targetAddress,
                             preWrite, step);
    }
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
    return WriteExpanded(payload.buffer.get(), payload.count, targetAddress, preWrite, step);
}

TransferOutcome CPayloadTransfer::WriteExpanded(const uint8_t* bytes, uint32_t count,
                                                uint32_t targetAddress, bool preWrite,
                                                uint32_t step)
{
    if (preWrite)
    {
        // A payload shorter than 8 bytes pre-writes zeros after its bytes. Not a condition of
        // the update: older units refuse this address. A front end may say so.
        uint8_t head[kPreWriteBytes] = {};
        std::memcpy(head, bytes, std::min<uint32_t>(count, sizeof head));
        const uint32_t taken = m_Link.WriteMemory(kPreWriteAddress, sizeof head, head, 2, 8);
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
            return m_bVerify ? VerifyWritten(bytes, count, targetAddress, step)
                             : TransferOutcome::Completed;
        }
        if (m_View.CancelRequested())
        {
            return TransferOutcome::Interrupted;
        }
        const uint32_t written = m_Link.WriteMemory(targetAddress + pos, chunk, bytes + pos, 1, 8);
        if (written == 0)
        {
            const uint32_t why = m_Link.LastError();
            Report(FormatText(kTextChunkFailed, static_cast<int>(pos), static_cast<int>(chunk)),
                   false,
                   {UnitFailureCause(why, UnitActivity::Writing, PayloadStepName(step)), why});
            return TransferOutcome::FailedChunk;
        }
        // Only what the unit confirmed counts; a report above the chunk counts as the chunk.
        const uint32_t stored = std::min(written, chunk);
        pos += stored;
        remaining -= stored;
        m_BytesWritten += stored;
        m_View.ShowProgress(step, pos, count);
        if (pos % 256 == 0)
        {
            Trace("\n%x", pos);
        }
    }
}

TransferOutcome CPayloadTransfer::VerifyWritten(const uint8_t* bytes, uint32_t count,
                                                uint32_t targetAddress, uint32_t step)
{
    const char* what = PayloadStepName(step);
    m_View.ShowAwaitingUnit(true);
    const ReadBack readBack =
        ReadBackDifference(m_Link, std::span<const uint8_t>(bytes, count), targetAddress, what,
                           [this] { m_View.ShowAwaitingUnit(true); });
    m_View.ShowAwaitingUnit(false);
    m_View.ShowReadBack(step, count, readBack.difference.empty());
    if (readBack.difference.empty())
    {
        return TransferOutcome::Completed;
    }
    if (!readBack.answered)
    {
        const uint32_t why = m_Link.LastError();
        Report(readBack.difference, false,
               {UnitFailureCause(why, UnitActivity::ReadingBack, what), why});
        return TransferOutcome::Unconfirmed;
    }
    Report(readBack.difference, false, {kCauseReadBackDiffers, 0});
    return TransferOutcome::VerifyFailed;
}
