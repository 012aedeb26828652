#include "Trace.h"

#include "FormatText.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace
{

TraceSink DefaultSink()
{
#ifdef NDEBUG
    return {};
#else
    return [](std::string_view text)
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
#endif
}

std::mutex g_sinkMutex;
TraceSink g_sink = DefaultSink();

} // namespace

void Trace(const char* format, ...)
{
    std::lock_guard lock(g_sinkMutex);
    if (!g_sink)
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    g_sink(text);
}

CTraceSinkScope::CTraceSinkScope(TraceSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    m_previous = std::exchange(g_sink, std::move(sink));
}

CTraceSinkScope::~CTraceSinkScope()
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(m_previous);
}
