#include "UpdateLog.h"

#include "LogLines.h"

#include <sys/file.h>
#include <unistd.h>
#include <utility>

CUpdateLog::CUpdateLog(std::string title, LocalClock clock, FolderSource folder)
    : m_strTitle(std::move(title)), m_clock(std::move(clock)), m_folder(std::move(folder))
{
}

void CUpdateLog::OpenLog()
{
    if (IsOpen())
    {
        return;
    }
    const std::filesystem::path folder = m_folder();
    if (folder.empty())
    {
        return;
    }
    CUniqueFd file = OpenForAppending(folder / kFileName);
    if (!file.IsValid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        return;
    }
    m_file = std::move(file);

    WriteWhole(m_file.Get(), LogHeaderLine(m_clock(), m_strTitle));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::WriteLog(std::string_view text)
{
    if (!IsOpen())
    {
        return;
    }
    WriteWhole(m_file.Get(), LogStatusLine(m_clock(), text));
    ::fdatasync(m_file.Get());
}

void CUpdateLog::CloseLog()
{
    if (!IsOpen())
    {
        return;
    }
    WriteWhole(m_file.Get(), LogEndLine(m_clock()));
    m_file.Reset();
}
