#include "AttemptRecorder.h"

#include "AppVersion.h"
#include "UnitPlace.h"

CAttemptRecorder::CAttemptRecorder(IAttemptHistory* history, const std::string& frontEnd,
                                   const std::string& attemptId)
    : m_history(history)
{
    m_record.frontEnd = frontEnd;
    m_record.attemptId = attemptId;
}

void CAttemptRecorder::Started()
{
    m_start = std::chrono::steady_clock::now();
    if (m_record.attemptId.empty())
    {
        m_record.attemptId = NewAttemptId();
    }
    m_record.startedAt = UtcTimestamp();
    m_record.host = HostName();
    GetAppVersionString(m_record.programVersion);
    Store();
}

void CAttemptRecorder::SetUnit(const std::string& unitPath, const std::string& serial)
{
    m_record.unitPath = unitPath;
    m_record.serial = serial;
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
