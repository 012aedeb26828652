// Diagnostic trace lines for developers. They go to standard error in debug builds, nowhere in
// release builds, and to an installed sink when one is installed; never to the user or the log.
#pragma once

#include <functional>
#include <string_view>

// Formats printf-style and hands the text, exactly as formatted, to the sink.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

using TraceSink = std::function<void(std::string_view text)>;

// Installs a sink for its lifetime and puts the previous one back when it goes. The sink is
// called one trace at a time and must not trace itself.
class CTraceSinkScope
{
public:
    explicit CTraceSinkScope(TraceSink sink);
    ~CTraceSinkScope();

    CTraceSinkScope(const CTraceSinkScope&) = delete;
    CTraceSinkScope& operator=(const CTraceSinkScope&) = delete;

private:
    TraceSink m_previous;
};
