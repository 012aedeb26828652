#include "SimFolderWatch.h"

#include "SimFolder.h"
#include "SimProbe.h"
#include "UniqueFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// How long a socket that appeared is asked again before it counts as no unit.
constexpr std::chrono::seconds kArrivalSettle{2};
// How often such a socket is asked.
constexpr std::chrono::milliseconds kAskAgainEvery{50};

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class CSimFolderWatch final : public IUnitWatch
{
public:
    CSimFolderWatch(const SimTransportOptions& options, const InterfaceGuid& guid,
                    UnitEventSink sink)
        : m_options(options), m_guid(guid), m_sink(std::move(sink)),
          m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~CSimFolderWatch() override
    {
        const uint64_t one = 1;
        if (::write(m_stop.Get(), &one, sizeof one) < 0)
        {
            // Without the eventfd the thread could not be told; it was never able to wait on it
            // either (Run reports that and ends).
        }
        m_thread.join();
    }

    CSimFolderWatch(const CSimFolderWatch&) = delete;
    CSimFolderWatch& operator=(const CSimFolderWatch&) = delete;

private:
    void Run()
    {
        if (!m_stop.IsValid())
        {
            Problem(std::string("cannot watch the simulator folder: ") + std::strerror(errno));
            return;
        }
        m_folder = m_options.folder.empty() ? DefaultSimFolder() : m_options.folder;
        for (;;)
        {
            CUniqueFd notify;
            if (!StartWatching(notify))
            {
                return;
            }
            if (!WatchUntilGone(notify.Get()))
            {
                return; // stopped
            }
            // The folder went: its units with it. Watch the next one made there.
            for (const std::string& name : m_known)
            {
                Emit(UnitEvent::Kind::Left, name, {});
            }
            m_known.clear();
            m_pending.clear();
        }
    }

    // Makes and checks the folder, watches it and takes the sockets already there as arrivals
    // to ask. False after a Problem event.
    bool StartWatching(CUniqueFd& notify)
    {
        std::string reason;
        if (!EnsurePrivateFolder(m_folder, ::getuid(), reason))
        {
            Problem(reason);
            return false;
        }
        notify = CUniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!notify.IsValid() ||
            ::inotify_add_watch(notify.Get(), m_folder.c_str(), kFolderEvents) < 0)
        {
            Problem("cannot watch the simulator folder '" + m_folder.string() +
                    "': " + std::strerror(errno));
            return false;
        }
        std::error_code error;
        for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end;
             it.increment(error))
        {
            m_pending[it->path().filename().string()] = Clock::now() + kArrivalSettle;
        }
        return true;
    }

    // Serves the folder's events until it is removed (true) or the watch stops (false).
    bool WatchUntilGone(int notify)
    {
        for (;;)
        {
            AskPending();
            pollfd entries[2] = {{m_stop.Get(), POLLIN, 0}, {notify, POLLIN, 0}};
            const int timeout = m_pending.empty() ? -1 : static_cast<int>(kAskAgainEvery.count());
            if (::poll(entries, 2, timeout) < 0 && errno != EINTR)
            {
                Problem(std::string("the simulator folder's watch failed: ") +
                        std::strerror(errno));
                return false;
            }
            if (entries[0].revents != 0)
            {
                return false;
            }
            if (entries[1].revents != 0 && !TakeEvents(notify))
            {
                return true;
            }
        }
    }

    // Reads the waiting events. False when the folder itself has gone.
    bool TakeEvents(int notify)
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;)
        {
            const ssize_t size = ::read(notify, buffer, sizeof buffer);
            if (size <= 0)
            {
                return true;
            }
            for (ssize_t at = 0; at < size;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0)
                {
                    return false;
                }
                if (event->len == 0)
                {
                    continue;
                }
                const std::string name = event->name;
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                {
                    // A new file under a known name: the old unit went without our seeing it.
                    if (m_known.erase(name) != 0)
                    {
                        Emit(UnitEvent::Kind::Left, name, {});
                    }
                    m_pending[name] = Clock::now() + kArrivalSettle;
                }
                else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
                {
                    m_pending.erase(name);
                    if (m_known.erase(name) != 0)
                    {
                        Emit(UnitEvent::Kind::Left, name, {});
                    }
                }
            }
        }
    }

    // Asks every socket that appeared and is not known yet what it is.
    void AskPending()
    {
        if (m_pending.empty())
        {
            return;
        }
        std::vector<Probe> probes;
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            struct stat info
            {
            };
            const auto path = m_folder / it->first;
            if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            {
                it = m_pending.erase(it); // gone again, or not a socket
                continue;
            }
            probes.emplace_back();
            probes.back().path = path.string();
            ++it;
        }
        ProbeAll(probes, m_guid, m_options.probeWait);
        const auto now = Clock::now();
        for (const Probe& probe : probes)
        {
            const std::string name = std::filesystem::path(probe.path).filename().string();
            const auto pending = m_pending.find(name);
            // Not listening yet, or no answer yet: ask again until the settle time has passed.
            const bool notYet =
                probe.connectError == ECONNREFUSED || probe.found == Probe::Found::Silent;
            if (probe.found == Probe::Found::Unit ||
                (probe.found == Probe::Found::Silent && now >= pending->second))
            {
                // A unit, or one that is served but still says nothing: its attempt says why.
                m_pending.erase(pending);
                m_known.insert(name);
                Emit(UnitEvent::Kind::Arrived, name, probe.description, probe.serial);
                continue;
            }
            if (!notYet || now >= pending->second)
            {
                m_pending.erase(pending);
            }
        }
    }

    void Emit(UnitEvent::Kind kind, const std::string& name, const std::string& description,
              const std::string& serial = {})
    {
        m_sink(UnitEvent::Of(
            kind, {kSimPathPrefix + (m_folder / name).string(), description, true, serial}));
    }

    void Problem(const std::string& reason) { m_sink(UnitEvent::ProblemOf(reason)); }

    SimTransportOptions m_options;
    InterfaceGuid m_guid;
    UnitEventSink m_sink;
    CUniqueFd m_stop;
    std::filesystem::path m_folder;
    std::map<std::string, Clock::time_point> m_pending; // name -> until when it is asked
    std::set<std::string> m_known;                      // names of the units that arrived
    std::thread m_thread;
};

} // namespace

std::unique_ptr<IUnitWatch> CreateSimFolderWatch(const SimTransportOptions& options,
                                                 const InterfaceGuid& guid, UnitEventSink sink)
{
    return std::make_unique<CSimFolderWatch>(options, guid, std::move(sink));
}
