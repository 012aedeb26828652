// The update dialog's log operations: the dialog keeps the log's open flag; the log file
// writes the lines.
#include "LumoUpdate100Dlg.h"

void CLumoUpdate100Dlg::OpenLog()
{
    m_LogFile.OpenLog();
    m_bLogOpen = m_LogFile.IsOpen();
}

void CLumoUpdate100Dlg::WriteLog(std::string_view text)
{
    if (m_bLogOpen)
    {
        m_LogFile.WriteLog(text);
    }
}

void CLumoUpdate100Dlg::CloseLog()
{
    if (m_bLogOpen)
    {
        m_LogFile.CloseLog();
    }
    m_bLogOpen = false;
}
