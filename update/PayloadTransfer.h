// One payload's road from its container into the unit's memory: find it, expand it into a
// buffer of its length + 256 bytes, prove its bytes against their recorded digest, and write it
// in chunks of at most m_MaxDataBytes at consecutive addresses from its target address.
#pragma once

#include "ArithmeticCompression.h"
#include "MessageBox.h"
#include "PayloadExpansion.h"
#include "PayloadSource.h"
#include "USBInterface.h"
#include "UpdateLogSink.h"
#include "UpdateView.h"

#include <cstdint>
#include <string>

enum class TransferOutcome
{
    Completed,
    FailedChunk,    // a chunk write failed; shown and logged, the rest of the payload not sent
    NoBuffer,       // no buffer for the expanded payload; shown and logged
    MissingPayload, // no container, one shorter than its header, or bytes that differ from
                    // their recorded digest; shown and logged, nothing written
    Interrupted,    // the person asked to stop (IUpdateView::CancelRequested) between chunks
    VerifyFailed,   // read back, the unit's memory differs from the payload; shown and logged
    Unconfirmed,    // written, but the unit stopped answering (or went) while it was read back;
                    // shown and logged
};

inline constexpr char kTextNoMemory[] = "System too low on memory!";
inline constexpr char kTextChunkFailed[] =
    "Written %d bytes so far, but failed trying to write the next %d chunk";
inline constexpr char kTextMissingPayload[] =
    "The update data %d is missing or damaged in this program.\nPlease get a new copy of "
    "the update.";

// The address whose 8-byte write precedes the splash screen.
constexpr uint32_t kPreWriteAddress = 0xFFFFFFFF;
constexpr uint32_t kPreWriteBytes = 8;

class CPayloadTransfer
{
public:
    // Everything is borrowed and must outlive the transfer. title captions the chunk-failure box.
    CPayloadTransfer(CArithmeticCompression& codec, CUSBInterface& link,
                     const IPayloadSource& payloads, IMessageBox& box, IUpdateLogSink& log,
                     IUpdateView& view, std::string title);

    // Sends the payload of resourceId to targetAddress; step numbers the progress reports. Each
    // chunk starts right after the bytes the unit confirmed storing, so a unit that stores less
    // than it was sent gets the rest again until it has confirmed every byte.
    TransferOutcome SendPayload(uint16_t resourceId, uint32_t targetAddress, bool preWrite,
                                uint32_t step);

    // With verify on, every completed payload is read back and compared (see PayloadVerify.h).
    void SetVerify(bool verify) { m_bVerify = verify; }

    // Payload bytes the unit confirmed storing, over every SendPayload of this transfer.
    uint64_t BytesWritten() const { return m_BytesWritten; }
    // The text of the last failure shown and logged; empty when none.
    const std::string& LastReport() const { return m_strLastReport; }

private:
    // The pre-write and the chunks of count expanded bytes, then the read-back when asked for.
    TransferOutcome WriteExpanded(const uint8_t* bytes, uint32_t count, uint32_t targetAddress,
                                  bool preWrite, uint32_t step);
    TransferOutcome VerifyWritten(const uint8_t* bytes, uint32_t count, uint32_t targetAddress,
                                  uint32_t step);
    void Report(const std::string& text, bool errorBox, const BoxNote& note = {});

    CArithmeticCompression& m_Codec;
    CUSBInterface& m_Link;
    const IPayloadSource& m_Payloads;
    IMessageBox& m_Box;
    IUpdateLogSink& m_Log;
    IUpdateView& m_View;
    std::string m_strTitle;
    bool m_bVerify = false;
    uint64_t m_BytesWritten = 0;
    std::string m_strLastReport;
};
