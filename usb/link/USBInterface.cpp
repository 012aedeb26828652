// CUSBInterface: construction, the packet exchange and the error texts.
#include "USBInterface.h"

#include "ByteOrder.h"
#include "LinkErrors.h"
#include "SystemEnumerator.h"

// m_Enumerator refers to the object that m_OwnedEnumerator holds, so the owner has to be
// initialised first. Members are initialised in the order the class declares them, which must
// therefore stay as it is.
CUSBInterface::CUSBInterface()
    : m_OwnedEnumerator(CreateSystemEnumerator()), m_Enumerator(*m_OwnedEnumerator)
{
    Init();
}

CUSBInterface::CUSBInterface(IDeviceEnumerator& enumerator) : m_Enumerator(enumerator)
{
    Init();
}

CUSBInterface::~CUSBInterface()
{
    if (IsOpen())
    {
        Close();
    }
}

// Called from the constructors, where this version runs even if a derived class overrides it.
void CUSBInterface::Init()
{
    m_hDevice.reset();
    m_Sequence = 0;
    m_MachineType = 0;
}

uint32_t CUSBInterface::SendPacket()
{
    m_TxBuffer[kSignatureOffset] = kRequestSignature[0];
    m_TxBuffer[kSignatureOffset + 1] = kRequestSignature[1];
    ++m_Sequence;
    StoreLe32(m_TxBuffer + kSequenceOffset, m_Sequence);

    if (!m_hDevice)
    {
        m_LastError = kLinkInvalidParameter;
        return 0;
    }

    // Commands never prepare more than a buffer's worth of data; a DataLength set by hand beyond
    // that is refused rather than read past the buffer.
    const uint32_t dataLength = LoadLe32(m_TxBuffer + kDataLengthOffset);
    if (dataLength > PACKET_DATA_CAPACITY)
    {
        m_LastError = kLinkInvalidParameter;
        return 0;
    }
    const uint32_t size = PACKET_HEADER_SIZE + dataLength;

    uint32_t taken = 0;
    for (uint32_t attempt = 1;; ++attempt)
    {
        taken = m_hDevice->Write(m_TxBuffer, size);
        m_LastError = taken != 0 ? kLinkOk : m_hDevice->LastError();
        // A unit that has gone takes nothing however often it is asked.
        if (taken != 0 || attempt == kWriteAttempts || m_LastError == kLinkUnitGone)
        {
            break;
        }
        m_hDevice->Reset();
    }
    return taken;
}

bool CUSBInterface::ReceivePacket()
{
    m_RxCount = 0;
    if (!m_hDevice)
    {
        m_LastError = kLinkInvalidParameter;
        return false;
    }
    m_RxCount = m_hDevice->Read(m_RxBuffer, PACKET_BUFFER_SIZE);
    m_LastError = m_RxCount == 0 ? m_hDevice->LastError() : kLinkRefused;
    if (m_RxCount > PACKET_BUFFER_SIZE)
    {
        // A channel that claims more than the buffer holds is broken; trust none of it.
        m_RxCount = 0;
    }
    if (m_RxCount < PACKET_HEADER_SIZE)
    {
        return false;
    }
    const uint32_t declared = PACKET_HEADER_SIZE + LoadLe32(m_RxBuffer + kDataLengthOffset);
    if (m_RxCount > declared)
    {
        return false;
    }
    m_LastError = kLinkOk;
    return true;
}

uint32_t CUSBInterface::ReceivedDataBytes() const
{
    const uint32_t declared = LoadLe32(m_RxBuffer + kDataLengthOffset);
    const uint32_t arrived = m_RxCount > PACKET_HEADER_SIZE ? m_RxCount - PACKET_HEADER_SIZE : 0;
    return declared < arrived ? declared : arrived;
}

// Writes a fresh header, so DataLength and the parameters start at zero and must be stored
// afterwards. Data behind the header is left alone.
void CUSBInterface::PrepareRequest(uint16_t command)
{
    PacketHeader header;
    header.Command = command;
    header.Write(m_TxBuffer);
}

bool CUSBInterface::Exchange()
{
    const uint16_t command = PacketHeader::Read(m_TxBuffer).Command;
    // A request that went nowhere because the unit is silent or gone gets no reply: waiting for
    // one would only double the wait. A refused one may still be answered.
    if (SendPacket() == 0 && UnitSilentOrGone())
    {
        return false;
    }
    if (!ReceivePacket())
    {
        return false;
    }
    if (PacketHeader::Read(m_RxBuffer).Command != command)
    {
        m_LastError = kLinkRefused;
        return false;
    }
    return true;
}

// Returns string literals, so the pointer stays valid and is not to be freed.
const char* CUSBInterface::ErrorText(int32_t error)
{
    switch (error)
    {
    case 0:
        return "No Error";
    case 1:
        return "Bad Packet";
    case -1:
        return "Unknown Error";
    default:
        return "Default (non-existant) Error";
    }
}

void CUSBInterface::ShowErrorMessage(int32_t error, IMessageBox& box) const
{
    box.Show("Error", ErrorText(error), BoxIcon::Error, BoxButtons::Ok);
}
