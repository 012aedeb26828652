/*
 * Stores attempt records as JSON in files beside the history database and reads them back. Saving
 * turns a batch into one object with a "records" array, writes it under a temporary name and
 * renames it into place. Loading scans the same folder for the shared name prefix, puts each match
 * through the checks of OwnFile.h, and gathers the records of the files that parse. The two
 * directions meet only in the name prefix and the JSON keys, so a change to either must be made on
 * both sides.
 */
#include "PendingRecords.h"

#include "LogLines.h"
#include "OwnFile.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace
{

using nlohmann::json;

// "<database>-pending-<ns since 1970>-<pid>": one process's records.
constexpr char kPendingMark[] = "-pending-";
// Marks a file still being written; loading skips names that end in it, so a half-written batch is
// not read.
constexpr char kNewSuffix[] = ".new";
// A record is under 8 KiB; a file of a thousand of them is no file of ours.
constexpr std::size_t kMaxPendingBytes = 8 * 1024 * 1024;

// An empty optional becomes JSON null instead of a missing key, because FromJson looks up every
// key with at().
template <typename T> json Optional(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

// T appears only in the return type here, so callers must spell it out: Optional<uint32_t>(...).
template <typename T> std::optional<T> Optional(const json& value)
{
    if (value.is_null())
    {
        return std::nullopt;
    }
    return value.get<T>();
}

json ToJson(const AttemptRecord& r)
{
    return {{"attempt_id", r.attemptId},
            {"revision", r.revision},
            {"started_at", r.startedAt},
            {"ended_at", r.endedAt},
            {"host", r.host},
            {"program_version", r.programVersion},
            {"front_end", r.frontEnd},
            {"unit_path", r.unitPath},
            {"usb_bus", Optional(r.usbBus)},
            {"usb_ports", r.usbPorts},
            {"serial", r.serial},
            {"machine_type", Optional(r.machineType)},
            {"version_before", Optional(r.versionBefore)},
            {"boot_code", Optional(r.bootCode)},
            {"version_written", Optional(r.versionWritten)},
            {"result_code", Optional(r.resultCode)},
            {"result_text", r.resultText},
            {"bytes_written", r.bytesWritten},
            {"verified", r.verified},
            {"duration_ms", Optional(r.durationMs)}};
}

// Throws a json::exception when a key is absent or a value has the wrong type, which ReadPending
// turns into a refusal of the whole file. A key added here as required would therefore refuse
// files saved before it existed.
AttemptRecord FromJson(const json& j)
{
    AttemptRecord r;
    r.attemptId = j.at("attempt_id").get<std::string>();
    r.revision = j.at("revision").get<uint32_t>();
    r.startedAt = j.at("started_at").get<std::string>();
    r.endedAt = j.at("ended_at").get<std::string>();
    r.host = j.at("host").get<std::string>();
    r.programVersion = j.at("program_version").get<std::string>();
    r.frontEnd = j.at("front_end").get<std::string>();
    r.unitPath = j.at("unit_path").get<std::string>();
    r.usbBus = Optional<uint32_t>(j.at("usb_bus"));
    r.usbPorts = j.at("usb_ports").get<std::string>();
    r.serial = j.at("serial").get<std::string>();
    r.machineType = Optional<uint32_t>(j.at("machine_type"));
    r.versionBefore = Optional<uint32_t>(j.at("version_before"));
    r.bootCode = Optional<bool>(j.at("boot_code"));
    r.versionWritten = Optional<uint32_t>(j.at("version_written"));
    r.resultCode = Optional<int32_t>(j.at("result_code"));
    r.resultText = j.at("result_text").get<std::string>();
    r.bytesWritten = j.at("bytes_written").get<uint64_t>();
    r.verified = j.at("verified").get<bool>();
    r.durationMs = Optional<uint64_t>(j.at("duration_ms"));
    return r;
}

// For a database "history.db" this gives "history.db-pending-", so databases that share a folder
// keep their pending files apart by name.
std::string PendingPrefix(const std::filesystem::path& database)
{
    return database.filename().string() + kPendingMark;
}

// Reads one pending file, taken as OwnFile.h takes a file. False with why.
bool ReadPending(const std::filesystem::path& path, std::vector<AttemptRecord>& records,
                 std::string& why)
{
    FileCheck check;
    const CUniqueFd file = OpenOwnFile(path, kMaxPendingBytes, check);
    if (!check.Passed())
    {
        // A link and a file that cannot be had are named as such; anything else is no file of
        // ours.
        const bool named = check.refusal == FileRefusal::Link ||
                           check.refusal == FileRefusal::Missing ||
                           check.refusal == FileRefusal::Failed;
        why = named ? RefusalText(check) : "it is not a pending file of this user's";
        return false;
    }
    std::string text;
    if (!ReadBounded(file.Get(), kMaxPendingBytes, text).Passed())
    {
        why = "it cannot be read";
        return false;
    }
    try
    {
        // Records gather here first, so a file counts whole or not at all: if the third of three
        // records is broken, the caller's list gains none.
        std::vector<AttemptRecord> read;
        const json parsed = json::parse(text);
        for (const json& record : parsed.at("records"))
        {
            read.push_back(FromJson(record));
        }
        records.insert(records.end(), read.begin(), read.end());
    }
    catch (const json::exception&)
    {
        why = "it does not hold records";
        return false;
    }
    return true;
}

} // namespace

bool SavePendingRecords(const std::filesystem::path& database,
                        const std::vector<AttemptRecord>& records, std::string& error)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Adding 1000000000 and dropping the leading 1 pads the nanoseconds to nine digits: 5000
    // becomes 1000005000, then "000005000".
    const std::string name = PendingPrefix(database) + std::to_string(now.tv_sec) +
                             std::to_string(1000000000 + now.tv_nsec).substr(1) + "-" +
                             std::to_string(::getpid());
    const std::filesystem::path path = database.parent_path() / name;
    const std::filesystem::path making = database.parent_path() / (name + kNewSuffix);
    json list = json::array();
    for (const AttemptRecord& record : records)
    {
        list.push_back(ToJson(record));
    }
    const std::string text = json{{"records", list}}.dump() + "\n";
    // O_EXCL refuses a name that already exists, so no other file is overwritten; mode 0600 keeps
    // the records to this user.
    CUniqueFd file(::open(making.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file.IsValid())
    {
        error = "cannot make " + making.string() + ": " + std::strerror(errno);
        return false;
    }
    // The order matters: the data is synced before the rename, so a crash does not leave the final
    // name on a file whose contents never reached the disk.
    if (!WriteWhole(file.Get(), text) || ::fsync(file.Get()) != 0 ||
        ::rename(making.c_str(), path.c_str()) != 0)
    {
        // The message is built before unlink, which may change errno.
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        ::unlink(making.c_str());
        return false;
    }
    return true;
}

// Deletes nothing: files lists what was read in full, so the caller can tell which files its
// records came from. Directory order is unspecified, so records may not be in order of time.
PendingFiles LoadPendingRecords(const std::filesystem::path& database)
{
    PendingFiles found;
    const std::string prefix = PendingPrefix(database);
    std::error_code error;
    // With the error code passed, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(database.parent_path(), error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.ends_with(kNewSuffix))
        {
            continue;
        }
        std::string why;
        if (ReadPending(entry.path(), found.records, why))
        {
            found.files.push_back(entry.path());
        }
        else
        {
            found.refused.push_back("left " + entry.path().string() + " alone: " + why);
        }
    }
    return found;
}
