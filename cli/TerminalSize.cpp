#include "TerminalSize.h"

#include <sys/ioctl.h>

#include <atomic>
#include <csignal>

namespace
{

// Lock-free, so that the handler may set it.
std::atomic<bool> g_resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteResize(int /*signal*/)
{
    g_resized.store(true, std::memory_order_relaxed);
}

} // namespace

int TerminalWidth(std::FILE* stream, int fallback)
{
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    {
        return size.ws_col;
    }
    return fallback;
}

void WatchTerminalResize()
{
    struct sigaction action = {};
    action.sa_handler = NoteResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);
}

bool TerminalResized()
{
    return g_resized.exchange(false, std::memory_order_relaxed);
}
