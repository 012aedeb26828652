// The update log as the update sequence uses it; CUpdateLog writes the real file.
#pragma once

#include <string_view>

class IUpdateLogSink
{
public:
    virtual ~IUpdateLogSink() = default;

    virtual bool IsOpen() const = 0;
    // Opens the log and writes its header line; silent when it cannot be opened.
    virtual void OpenLog() = 0;
    // One status line; nothing when the log is closed.
    virtual void WriteLog(std::string_view text) = 0;
    // The end line, then closes; nothing when closed.
    virtual void CloseLog() = 0;
};
