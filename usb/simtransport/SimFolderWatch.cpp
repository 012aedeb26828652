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
// How often the folder is looked at without events: listed when it cannot be watched, checked
// again when it was refused.
constexpr std::chrono::milliseconds kLookEvery{1000};

// The folder's entries, and the folder itself: a change of its mode or owner is an event too.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;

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
    enum class Woken
    {
        Stop,   // the watch is being stopped
        Events, // the folder's watch has events
        Time,   // the wait ended
    };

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
            // A folder that is refused (a link, another owner, open to others) is not used, and
            // looked at again until it is sound: then it is taken up as a new folder.
            std::string reason;
            if (!EnsurePrivateFolder(m_folder, ::getuid(), reason))
            {
                Problem(reason);
                if (Wait(-1, kLookEvery) == Woken::Stop)
                {
                    return;
                }
                continue;
            }
            CUniqueFd notify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            if (notify.IsValid() &&
                ::inotify_add_watch(notify.Get(), m_folder.c_str(), kFolderEvents) < 0)
            {
                const int cause = errno;
                notify.Reset();
                errno = cause;
            }
            if (!notify.IsValid())
            {
                // No watch to be had (no inotify instance left, say): the folder is listed once
                // a second instead.
                Problem("cannot watch the simulator folder '" + m_folder.string() +
                        "': " + std::strerror(errno) + "; looking at it once a second instead");
            }
            if (!Serve(notify.Get()))
            {
                return; // stopped
            }
            // The folder went or was refused: its units with it.
            for (const auto& [name, inode] : m_known)
            {
                Emit(UnitEvent::Kind::Left, name, {});
            }
            m_known.clear();
            m_pending.clear();
        }
    }

    // Serves the folder, through its watch (notify) or, when that is -1, by listing it, until
    // the folder goes or is refused (true) or the watch stops (false).
    bool Serve(int notify)
    {
        ListFolder();
        auto listed = Clock::now();
        for (;;)
        {
            std::string reason;
            if (!CheckPrivateFolder(m_folder, ::getuid(), reason))
            {
                Problem(reason);
                return true;
            }
            AskPending();
            const Woken woken = Wait(notify, m_pending.empty() ? kLookEvery : kAskAgainEvery);
            if (woken == Woken::Stop)
            {
                return false;
            }
            if (woken == Woken::Events && !TakeEvents(notify))
            {
                return true;
            }
            if (notify < 0 && Clock::now() - listed >= kLookEvery)
            {
                ListFolder();
                listed = Clock::now();
            }
        }
    }

    // Waits for the stop, for notify's events (when it is not -1) or for wait to pass.
    Woken Wait(int notify, std::chrono::milliseconds wait)
    {
        pollfd entries[2] = {{m_stop.Get(), POLLIN, 0}, {notify, POLLIN, 0}};
        const int ready = ::poll(entries, notify < 0 ? 1 : 2, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
        {
            Problem(std::string("the simulator folder's watch failed: ") + std::strerror(errno));
            return Woken::Stop;
        }
        if (ready > 0 && entries[0].revents != 0)
        {
            return Woken::Stop;
        }
        return ready > 0 ? Woken::Events : Woken::Time;
    }

    // Compares the folder's sockets with the units known: a socket not known yet is asked, a
    // unit whose socket went (or was replaced by another file) has left.
    void ListFolder()
    {
        std::map<std::string, ino_t> present;
        std::error_code error;
        for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end;
             it.increment(error))
        {
            const std::string name = it->path().filename().string();
            struct stat info
            {
            };
            if (::lstat(it->path().c_str(), &info) == 0)
            {
                present[name] = info.st_ino;
            }
        }
        if (error)
        {
            return; // looked at again soon
        }
        for (auto it = m_known.begin(); it != m_known.end();)
        {
            const auto now = present.find(it->first);
            if (now == present.end() || now->second != it->second)
            {
                Emit(UnitEvent::Kind::Left, it->first, {});
                it = m_known.erase(it);
                continue;
            }
            ++it;
        }
        for (const auto& [name, inode] : present)
        {
            if (m_known.count(name) == 0 && m_pending.count(name) == 0)
            {
                m_pending[name] = Clock::now() + kArrivalSettle;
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
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                {
                    ListFolder(); // events were lost: the folder says what is there now
                    continue;
                }
                if (event->len == 0)
                {
                    continue; // the folder's own mode or owner: checked after every wake
                }
                TakeEvent(event->mask, event->name);
            }
        }
    }

    void TakeEvent(uint32_t mask, const std::string& name)
    {
        if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0)
        {
            // A new file under a known name: the old unit went without our seeing it.
            if (m_known.erase(name) != 0)
            {
                Emit(UnitEvent::Kind::Left, name, {});
            }
            m_pending[name] = Clock::now() + kArrivalSettle;
        }
        else if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
        {
            m_pending.erase(name);
            if (m_known.erase(name) != 0)
            {
                Emit(UnitEvent::Kind::Left, name, {});
            }
        }
    }

    // Asks every socket that appeared and is not known yet what it is. Only a socket of this
    // user, in the folder as checked just before, is connected to.
    void AskPending()
    {
        if (m_pending.empty())
        {
            return;
        }
        std::vector<Probe> probes;
        std::vector<ino_t> inodes;
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            const auto path = m_folder / it->first;
            std::string refused;
            struct stat info
            {
            };
            if (!CheckUnitSocket(path, ::getuid(), refused) || ::lstat(path.c_str(), &info) != 0)
            {
                if (!refused.empty())
                {
                    Problem(refused);
                }
                it = m_pending.erase(it); // gone again, not a socket, or refused
                continue;
            }
            probes.emplace_back();
            probes.back().path = path.string();
            inodes.push_back(info.st_ino);
            ++it;
        }
        ProbeAll(probes, m_guid, m_options.probeWait);
        const auto now = Clock::now();
        for (size_t i = 0; i < probes.size(); ++i)
        {
            const Probe& probe = probes[i];
            const std::string name = std::filesystem::path(probe.path).filename().string();
            const auto pending = m_pending.find(name);
            if (pending == m_pending.end())
            {
                continue;
            }
            // Not listening yet, or no answer yet: ask again until the settle time has passed.
            const bool notYet =
                probe.connectError == ECONNREFUSED || probe.found == Probe::Found::Silent;
            if (probe.found == Probe::Found::Unit ||
                (probe.found == Probe::Found::Silent && now >= pending->second))
            {
                // A unit, or one that is served but still says nothing: its attempt says why.
                m_pending.erase(pending);
                m_known[name] = inodes[i];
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

    // Says why once: the same reason again (a folder still refused) is not repeated.
    void Problem(const std::string& reason)
    {
        if (m_said.insert(reason).second)
        {
            m_sink(UnitEvent::ProblemOf(reason));
        }
    }

    SimTransportOptions m_options;
    InterfaceGuid m_guid;
    UnitEventSink m_sink;
    CUniqueFd m_stop;
    std::filesystem::path m_folder;
    std::map<std::string, Clock::time_point> m_pending; // name -> until when it is asked
    std::map<std::string, ino_t> m_known; // the units that arrived: name -> their socket's inode
    std::set<std::string> m_said;         // the problems told
    std::thread m_thread;
};

} // namespace

std::unique_ptr<IUnitWatch> CreateSimFolderWatch(const SimTransportOptions& options,
                                                 const InterfaceGuid& guid, UnitEventSink sink)
{
    return std::make_unique<CSimFolderWatch>(options, guid, std::move(sink));
}
