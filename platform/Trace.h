// Diagnostic trace lines for developers. They go only where a developer asks for them: to the
// file named by the environment variable LUMO_TRACE_FILE (appended to, in any build), or to an
// installed sink; otherwise nowhere. Never to the user, the log, or the streams that carry the
// program's messages.
#pragma once

#include <functional>
#include <string_view>

// Formats printf-style and hands the text, exactly as formatted, to the sink.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

using TraceSink = std::function<void(std::string_view text)>;

// The environment variable that names the trace file, read once when the program starts.
inline constexpr char kTraceFileVariable[] = "LUMO_TRACE_FILE";

// A sink that appends each trace to the file at path (created when missing); none when path is
// null or empty or the file cannot be opened.
TraceSink TraceFileSink(const char* path);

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
