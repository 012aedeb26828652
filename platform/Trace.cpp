/*
 * Formats trace text and passes it to one process-wide sink guarded by a mutex. The environment
 * variable chooses the first sink, and scope objects swap in others for a time.
 */
#include "Trace.h"

#include "FormatText.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>

namespace
{

std::mutex g_sinkMutex;
TraceSink g_sink = TraceFileSink(std::getenv(kTraceFileVariable));

} // namespace

TraceSink TraceFileSink(const char* path)
{
    if (path == nullptr || *path == '\0')
    {
        return {};
    }
    // Shared, because std::function needs a copyable callable and CUniqueFd only moves; the file
    // closes with the last copy.
    auto file = std::make_shared<CUniqueFd>(
        ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!file->IsValid())
    {
        return {};
    }
    return [file](std::string_view text)
    {
        std::size_t done = 0;
        while (done < text.size())
        {
            const ssize_t n = ::write(file->Get(), text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            if (n <= 0)
            {
                return; // a trace is worth no more than one try
            }
            done += static_cast<std::size_t>(n);
        }
    };
}

void Trace(const char* format, ...)
{
    // Held through the sink call, so a sink that traced would lock this non-recursive mutex twice.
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
    // Nested scopes must end in reverse order, since each restores the sink it found.
    g_sink = std::move(m_previous);
}
