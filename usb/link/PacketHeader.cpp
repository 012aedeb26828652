/*
 * Copies a packet header between its wire bytes and the struct field by field, so padding in the
 * struct never reaches the wire. Read and Write use the same offsets and must change together.
 */
#include "PacketHeader.h"

#include "ByteOrder.h"

#include <cstring>

PacketHeader PacketHeader::Read(const uint8_t* bytes)
{
    PacketHeader header;
    header.Signature[0] = bytes[kSignatureOffset];
    header.Signature[1] = bytes[kSignatureOffset + 1];
    header.Command = LoadLe16(bytes + kCommandOffset);
    header.Sequence = LoadLe32(bytes + kSequenceOffset);
    header.DataLength = LoadLe32(bytes + kDataLengthOffset);
    std::memcpy(header.Parameters, bytes + kParametersOffset, kParametersSize);
    return header;
}

// The fields cover all 32 bytes, so nothing of an earlier header survives in a reused buffer.
void PacketHeader::Write(uint8_t* bytes) const
{
    bytes[kSignatureOffset] = Signature[0];
    bytes[kSignatureOffset + 1] = Signature[1];
    StoreLe16(bytes + kCommandOffset, Command);
    StoreLe32(bytes + kSequenceOffset, Sequence);
    StoreLe32(bytes + kDataLengthOffset, DataLength);
    std::memcpy(bytes + kParametersOffset, Parameters, kParametersSize);
}
