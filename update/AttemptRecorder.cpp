#include "AttemptRecorder.h"

#include "AppVersion.h"
#include "UnitPlace.h"

CAttemptRecorder::CAttemptRecorder(IAttemptHistory* history, const std::string& frontEnd)
    : m_history(history)
{
    m_record.frontEnd = frontEnd;
}

void CAttemptRecorder::Started()
{
    if (m_history == nullptr)
    {
        return;
    }
    m_start = std::chrono::steady_clock::now();
    m_record.attemptId = NewAttemptId();
    m_record.startedAt = UtcTimestamp();
    m_record.host = HostName();
    GetAppVersionString(m_record.programVersion);
    Store();
}

void CAttemptRecorder::SetUnit(const std::string& unitPath)
{
    m_record.unitPath = unitPath;
    if (const auto place = UsbPlaceOfPath(unitPath))
    {
        m_record.usbBus = place->bus;
        m_record.usbPorts = place->ports;
    }
}

void CAttemptRecorder::Identified(uint32_t machineType, uint32_t version, bool bootCode)
{
    m_record.machineType = machineType;
    m_record.versionBefore = version;
    m_record.bootCode = bootCode;
    Store();
}

void CAttemptRecorder::Finished(int32_t result, const std::string& text, uint64_t bytesWritten,
                                bool verified, std::optional<uint32_t> versionWritten)
{
    if (m_history == nullptr)
    {
        return;
    }
    m_record.endedAt = UtcTimestamp();
    m_record.resultCode = result;
    m_record.resultText = text;
    m_record.bytesWritten = bytesWritten;
    m_record.verified = verified;
    m_record.versionWritten = versionWritten;
    m_record.durationMs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - m_start)
                                  .count());
    Store();
}

void CAttemptRecorder::Store()
{
    if (m_history != nullptr)
    {
        ++m_record.revision;
        m_history->Record(m_record);
    }
}
