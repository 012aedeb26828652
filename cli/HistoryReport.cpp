#include "HistoryReport.h"

#include "DepotBoard.h"
#include "DepotTable.h"
#include "FormatText.h"
#include "MachineCatalogue.h"
#include "TextTable.h"

#include <nlohmann/json.hpp>

namespace
{

using nlohmann::json;

std::string Time(const std::string& stamp)
{
    // "2026-12-16T15:39:04.123Z" as "2026-12-16 15:39:04".
    if (stamp.size() < 19)
    {
        return stamp;
    }
    std::string text = stamp.substr(0, 19);
    text[10] = ' ';
    return text;
}

std::string ResultText(const AttemptRecord& record)
{
    return record.resultCode ? std::to_string(*record.resultCode) : "unfinished";
}

template <typename T> json Nullable(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

json Nullable(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

json VersionField(const std::optional<uint32_t>& word)
{
    return word ? json(VersionText(*word)) : json(nullptr);
}

// Every field of a record, in the order of the CSV's columns.
json RecordObject(const AttemptRecord& record)
{
    json object = json::object();
    object["attempt_id"] = record.attemptId;
    object["started_at"] = record.startedAt;
    object["ended_at"] = Nullable(record.endedAt);
    object["host"] = record.host;
    object["program_version"] = record.programVersion;
    object["front_end"] = record.frontEnd;
    object["unit"] = Nullable(record.unitPath);
    object["usb_bus"] = Nullable(record.usbBus);
    object["usb_ports"] = Nullable(record.usbPorts);
    object["type"] = Nullable(record.machineType);
    object["type_name"] = record.machineType ? json(MachineName(*record.machineType)) : json();
    object["version_before"] = VersionField(record.versionBefore);
    object["boot"] = Nullable(record.bootCode);
    object["version_written"] = VersionField(record.versionWritten);
    object["result"] = Nullable(record.resultCode);
    object["text"] = record.resultText;
    object["bytes_written"] = record.bytesWritten;
    object["verified"] = record.verified;
    object["duration_ms"] = Nullable(record.durationMs);
    return object;
}

constexpr const char* kFields[] = {
    "attempt_id", "started_at",      "ended_at",  "host", "program_version", "front_end",
    "unit",       "usb_bus",         "usb_ports", "type", "type_name",       "version_before",
    "boot",       "version_written", "result",    "text", "bytes_written",   "verified",
    "duration_ms"};

std::string CsvField(const json& value)
{
    std::string text;
    if (value.is_string())
    {
        text = value.get<std::string>();
    }
    else if (!value.is_null())
    {
        text = value.dump();
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos)
    {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"')
        {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    return quoted + "\"";
}

} // namespace

std::string HistoryTableText(const std::vector<AttemptRecord>& records)
{
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"started (UTC)", "unit", "front end", "type", "before", "written", "result",
                     "bytes", "time", "text"});
    for (const AttemptRecord& record : records)
    {
        cells.push_back({Time(record.startedAt), record.unitPath.empty() ? "-" : record.unitPath,
                         record.frontEnd, TypeText(record.machineType),
                         VersionBeforeText(record.versionBefore, record.bootCode.value_or(false)),
                         record.versionWritten ? VersionText(*record.versionWritten) : "-",
                         ResultText(record), std::to_string(record.bytesWritten),
                         record.durationMs
                             ? FormatText("%.1f s", static_cast<double>(*record.durationMs) / 1000)
                             : "-",
                         OneLine(record.resultText)});
    }
    return AlignedTable(cells);
}

std::string HistoryJson(const std::vector<AttemptRecord>& records)
{
    json list = json::array();
    for (const AttemptRecord& record : records)
    {
        list.push_back(RecordObject(record));
    }
    // Texts from units are not ours: bytes that are not UTF-8 are replaced rather than refused.
    return list.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string HistoryCsv(const std::vector<AttemptRecord>& records)
{
    std::string text;
    for (const char* field : kFields)
    {
        if (field != kFields[0])
        {
            text.push_back(',');
        }
        text.append(field);
    }
    text.append("\r\n");
    for (const AttemptRecord& record : records)
    {
        const json object = RecordObject(record);
        for (const char* field : kFields)
        {
            if (field != kFields[0])
            {
                text.push_back(',');
            }
            text.append(CsvField(object[field]));
        }
        text.append("\r\n");
    }
    return text;
}
