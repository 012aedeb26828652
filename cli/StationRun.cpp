#include "StationRun.h"

#include "AppVersion.h"
#include "DepotBoard.h"
#include "DisplayUnitIds.h"
#include "DocumentsFolder.h"
#include "DowngradeArbiter.h"
#include "ExpandedPayloads.h"
#include "Interrupts.h"
#include "Journal.h"
#include "JsonEvents.h"
#include "ListedUnitEnumerator.h"
#include "MachineCatalogue.h"
#include "PrintableText.h"
#include "Strings.h"
#include "TerminalSize.h"
#include "UnitArrivals.h"
#include "UnitAttempt.h"
#include "UpdateLog.h"
#include "UpdateSequence.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace
{

// What the line of a unit that --only leaves out says.
constexpr char kIgnoredText[] = "ignored (not among --only)";

// How often the station looks for an interrupt and for attempts that have ended while no unit
// comes or goes.
constexpr std::chrono::milliseconds kLookEvery{100};

// One attempt in flight.
struct Attempt
{
    PresentDevice device;
    std::size_t line = 0;
    DepotRow row;
    std::string logProblem; // why its lines are not all in the log; empty when they are
    std::atomic<bool> done{false};
    std::thread thread;
};

// What the station knows of a unit's place (its path).
struct Place
{
    bool attempting = false; // an attempt of it is in flight
    bool again = false;      // it left and came back during that attempt
    PresentDevice device{};  // as it arrived last
    std::string attemptId{}; // of its last attempt, or of the one to come
};

class CStation
{
public:
    CStation(std::FILE* out, const ConsoleOptions& options, const IPayloadSource& payloads,
             IAttemptHistory* history, CJsonEventStream* events)
        : m_only(options.only), m_events(events),
          m_board(out, ::isatty(fileno(out)) != 0, {}, TerminalWidth(out)),
          m_arbiter({}, options.yes, {}),
          m_answerNote(options.yes ? " (--yes)."
                                   : ": nobody answers at a station (use --yes "
                                     "to agree)."),
          m_shared{m_board,
                   m_arbiter,
                   m_answerNote,
                   payloads,
                   options.verify,
                   kFrontEndWatch,
                   history,
                   events,
                   OutputGoesToJournal(),
                   options.ignorePower},
          m_arrivals(kDisplayUnitInterfaceGuid)
    {
        m_board.VerifiesWrites(options.verify);
    }

    // Takes arrivals until an interrupt, then waits for the attempts in flight.
    void Run()
    {
        while (!InterruptRequested())
        {
            UnitEvent event;
            if (m_arrivals.Next(event, kLookEvery) && !InterruptRequested())
            {
                Take(event);
            }
            Reap(false);
            m_board.Refresh();
        }
        // The interrupt's notice stands below the lines: they go on in a new block under it.
        m_board.Pause();
        m_board.Resume();
        Reap(true);
        m_board.Close();
    }

    unsigned Attempts() const { return m_attempts; }
    // Whether the log holds any attempt of this run in full.
    bool Logged() const { return m_logged; }
    unsigned Updated() const { return m_updated; }
    int Status() const { return m_status; }

private:
    void Take(const UnitEvent& event)
    {
        switch (event.kind)
        {
        case UnitEvent::Kind::Problem:
            if (m_problems.insert(event.reason).second)
            {
                std::fprintf(stderr, "lumo-update: %s\n", event.reason.c_str());
            }
            break;
        case UnitEvent::Kind::Arrived:
        {
            Place& place = m_places[event.device.path];
            if (!m_only.empty() && !AnySelectorMatches(m_only, event.device))
            {
                Ignore(event.device);
                break;
            }
            place.device = event.device;
            if (place.attempting)
            {
                place.again = true; // unplugged and back while its attempt ran
            }
            else
            {
                Start(event.device);
            }
            break;
        }
        case UnitEvent::Kind::Left:
        {
            Place& place = m_places[event.device.path];
            if (m_events != nullptr)
            {
                m_events->Left(place.attemptId, event.device.path, place.device.serial);
            }
            place.again = false;
            for (const auto& [line, path] : m_lines)
            {
                if (path == event.device.path)
                {
                    m_board.Left(line);
                }
            }
            break;
        }
        }
    }

    // A unit that --only leaves out: its line says so, and nothing is sent to it.
    void Ignore(const PresentDevice& device)
    {
        Place& place = m_places[device.path];
        place.device = device;
        place.attemptId.clear();
        const std::size_t line = m_board.AddUnit(device.path);
        m_lines[line] = device.path;
        m_board.Finished(line, false, kIgnoredText);
        m_board.Note(line, kIgnoredText);
        if (m_events != nullptr)
        {
            m_events->Ignored(device.path, device.serial);
        }
    }

    void Start(const PresentDevice& device)
    {
        Place& place = m_places[device.path];
        place.attempting = true;
        place.attemptId = NewAttemptId();
        auto attempt = std::make_unique<Attempt>();
        attempt->device = device;
        attempt->row.unit = device.path;
        attempt->row.attemptId = place.attemptId;
        if (m_events != nullptr)
        {
            m_events->Arrived(place.attemptId, device.path, device.serial, device.description);
        }
        attempt->line = m_board.AddUnit(device.path);
        m_lines[attempt->line] = device.path;
        Attempt* one = attempt.get();
        one->thread = std::thread(
            [this, one]
            {
                CListedUnitEnumerator unit(m_arrivals, m_openSlots, one->device);
                one->logProblem = RunUnitAttempt(one->line, unit, m_shared, one->row);
                one->done = true;
            });
        m_running.push_back(std::move(attempt));
    }

    // Joins the attempts that have ended (all of them, waiting, when all is set) and counts
    // their results.
    void Reap(bool all)
    {
        for (auto it = m_running.begin(); it != m_running.end();)
        {
            Attempt& attempt = **it;
            if (!all && !attempt.done)
            {
                ++it;
                continue;
            }
            attempt.thread.join();
            m_board.Note(attempt.line, AttemptSummary(attempt.row));
            m_logged = m_logged || attempt.logProblem.empty();
            if (!attempt.logProblem.empty() && m_problems.insert(attempt.logProblem).second)
            {
                std::fprintf(stderr, "Log: the attempt on %s is not recorded in full (%s)\n",
                             attempt.device.path.c_str(), attempt.logProblem.c_str());
            }
            ++m_attempts;
            if (attempt.row.result == kUpdateOk)
            {
                ++m_updated;
            }
            else if (m_status == 0)
            {
                m_status = attempt.row.result;
            }
            Place& place = m_places[attempt.device.path];
            place.attempting = false;
            it = m_running.erase(it);
            if (place.again && !InterruptRequested())
            {
                place.again = false;
                Start(place.device);
            }
        }
    }

    std::vector<UnitSelector> m_only; // the units served; empty: all
    CJsonEventStream* m_events;
    CDepotBoard m_board;
    CDowngradeArbiter m_arbiter;
    std::string m_answerNote;
    UnitAttemptShared m_shared;
    CUnitArrivals m_arrivals;
    OpenSlots m_openSlots{kOpensAtATime};
    std::map<std::string, Place> m_places;
    std::map<std::size_t, std::string> m_lines; // board line -> unit path
    std::list<std::unique_ptr<Attempt>> m_running;
    std::set<std::string> m_problems; // watch and log problems, said once each
    unsigned m_attempts = 0;
    unsigned m_updated = 0;
    int m_status = 0;
    bool m_logged = false;
};

} // namespace

int RunStation(const ConsoleOptions& options, IAttemptHistory* history)
{
    // With --json the events alone go to standard output.
    std::FILE* out = options.json ? stderr : stdout;
    std::optional<CJsonEventStream> events;
    if (options.json)
    {
        events.emplace(stdout, kFrontEndWatch);
    }
    std::string version;
    GetAppVersionString(version);
    std::fprintf(out, "%s - Version:  %s\n", AFX_IDS_APP_TITLE, version.c_str());
    if (options.only.empty())
    {
        std::fprintf(out, "Station: every display unit plugged in is updated (Ctrl+C to stop).\n");
    }
    else
    {
        std::string only;
        for (const UnitSelector& selector : options.only)
        {
            only += (only.empty() ? "" : ", ") + PrintableText(selector.given);
        }
        std::fprintf(out,
                     "Station: only %s %s updated, other units are ignored (Ctrl+C to stop).\n",
                     only.c_str(), options.only.size() == 1 ? "is" : "are");
    }
    std::fflush(out);

    const CLinkedPayloads linked;
    const CExpandedPayloads payloads(linked, PlanResources(kAcceptedMachineTypes));
    CStation station(out, options, payloads, history, events ? &*events : nullptr);
    station.Run();

    std::fprintf(out, "Station: %u attempt%s, %u updated, %u failed%s.\n", station.Attempts(),
                 station.Attempts() == 1 ? "" : "s", station.Updated(),
                 station.Attempts() - station.Updated(),
                 InterruptRequested() ? "; interrupted, no further unit started" : "");
    // Named only when it holds what this run did.
    const auto folder = DocumentsFolder();
    if (station.Logged() && !folder.empty())
    {
        std::fprintf(out, "Log: %s\n", (folder / CUpdateLog::kFileName).c_str());
    }
    std::fflush(out);
    return station.Status();
}
