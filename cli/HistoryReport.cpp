#include "HistoryReport.h"

#include "FormatText.h"
#include "JsonFields.h"
#include "LastText.h"
#include "MachineCatalogue.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <string_view>

namespace
{

// Objects keep their fields in the order they are set.
using json = nlohmann::ordered_json;

// Every field of a record into object, which may hold the fields of another record: its
// keys stay, only the values change.
void FillRecordObject(const AttemptRecord& record, json& object)
{
    object["attempt_id"] = record.attemptId;
    object["started_at"] = record.startedAt;
    object["ended_at"] = NullWhenEmpty<json>(record.endedAt);
    object["host"] = record.host;
    object["program_version"] = record.programVersion;
    object["front_end"] = record.frontEnd;
    object["unit"] = NullWhenEmpty<json>(record.unitPath);
    object["serial"] = NullWhenEmpty<json>(record.serial);
    object["usb_bus"] = NullWhenAbsent<json>(record.usbBus);
    object["usb_ports"] = NullWhenEmpty<json>(record.usbPorts);
    object["type"] = NullWhenAbsent<json>(record.machineType);
    object["type_name"] = NullWhenAbsent<json>(record.machineType, MachineName);
    object["version_before"] = NullWhenAbsent<json>(record.versionBefore, VersionText);
    object["boot"] = NullWhenAbsent<json>(record.bootCode);
    object["version_written"] = NullWhenAbsent<json>(record.versionWritten, VersionText);
    object["result"] = NullWhenAbsent<json>(record.resultCode);
    object["text"] = record.resultText;
    object["bytes_written"] = record.bytesWritten;
    object["verified"] = record.verified;
    object["duration_ms"] = NullWhenAbsent<json>(record.durationMs);
}

// The literal form: an object of the library's for every record, dumped whole. The writer
// below writes the same bytes faster; this one is kept to check it against.
class CJsonObjectWriter final : public CHistoryWriter
{
public:
    void Row(const AttemptRecord& record, std::string& out) override
    {
        out += m_rows++ == 0 ? "[\n" : ",\n";
        // Texts from units are not ours: bytes that are not UTF-8 are replaced, not refused.
        FillRecordObject(record, m_object);
        out += m_object.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    void End(std::string& out) override { out += m_rows == 0 ? "[]\n" : "\n]\n"; }

private:
    std::size_t m_rows = 0;
    json m_object = json::object();
};

// The fields of a record, in the order the object above sets them.
enum Field : std::size_t
{
    kAttemptId,
    kStartedAt,
    kEndedAt,
    kHost,
    kProgramVersion,
    kFrontEnd,
    kUnit,
    kSerial,
    kUsbBus,
    kUsbPorts,
    kType,
    kTypeName,
    kVersionBefore,
    kBoot,
    kVersionWritten,
    kResult,
    kText,
    kBytesWritten,
    kVerified,
    kDurationMs,
    kFieldCount
};

// Writes a record's object field by field, without building it: over a million records the
// object's key lookups, its allocations and the escaping of its keys cost more than the rest of
// --history together. The keys are escaped once, by the library; a text goes through the
// library's escaping unless it holds only characters that JSON keeps as they are (printable
// ASCII other than the quote and the backslash), which it then is already. The bytes are
// those of the writer above (a fuzz target compares them).
class CJsonWriter final : public CHistoryWriter
{
public:
    CJsonWriter()
    {
        constexpr std::array<const char*, kFieldCount> kNames = {
            "attempt_id", "started_at", "ended_at",       "host",     "program_version",
            "front_end",  "unit",       "serial",         "usb_bus",  "usb_ports",
            "type",       "type_name",  "version_before", "boot",     "version_written",
            "result",     "text",       "bytes_written",  "verified", "duration_ms"};
        for (std::size_t i = 0; i < kFieldCount; ++i)
        {
            std::string& key = m_keys[i];
            key = i == 0 ? '{' : ',';
            key += json(kNames[i]).dump();
            key += ':';
        }
    }

    void Row(const AttemptRecord& record, std::string& out) override
    {
        out += m_rows++ == 0 ? "[\n" : ",\n";
        Text(out, kAttemptId, record.attemptId);
        Text(out, kStartedAt, record.startedAt);
        TextOrNull(out, kEndedAt, record.endedAt);
        Text(out, kHost, record.host);
        Text(out, kProgramVersion, record.programVersion);
        Text(out, kFrontEnd, record.frontEnd);
        TextOrNull(out, kUnit, record.unitPath);
        TextOrNull(out, kSerial, record.serial);
        Number(out, kUsbBus, record.usbBus);
        TextOrNull(out, kUsbPorts, record.usbPorts);
        Number(out, kType, record.machineType);
        if (record.machineType)
        {
            Text(out, kTypeName, MachineName(*record.machineType));
        }
        else
        {
            Null(out, kTypeName);
        }
        Version(out, kVersionBefore, record.versionBefore);
        if (record.bootCode)
        {
            Bool(out, kBoot, *record.bootCode);
        }
        else
        {
            Null(out, kBoot);
        }
        Version(out, kVersionWritten, record.versionWritten);
        Number(out, kResult, record.resultCode);
        Text(out, kText, record.resultText);
        Number(out, kBytesWritten, std::optional<uint64_t>(record.bytesWritten));
        Bool(out, kVerified, record.verified);
        Number(out, kDurationMs, record.durationMs);
        out += '}';
    }
    void End(std::string& out) override { out += m_rows == 0 ? "[]\n" : "\n]\n"; }

private:
    void Text(std::string& out, Field field, std::string_view text)
    {
        out += m_keys[field];
        bool kept = true;
        for (const char c : text)
        {
            kept = kept && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        }
        if (kept)
        {
            out += '"';
            out += text;
            out += '"';
            return;
        }
        // Texts from units are not ours: bytes that are not UTF-8 are replaced, not refused.
        m_text = std::string(text);
        out += m_text.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    void TextOrNull(std::string& out, Field field, const std::string& text)
    {
        if (text.empty())
        {
            Null(out, field);
            return;
        }
        Text(out, field, text);
    }
    template <typename T> void Number(std::string& out, Field field, const std::optional<T>& value)
    {
        if (!value)
        {
            Null(out, field);
            return;
        }
        out += m_keys[field];
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
        out.append(digits, end);
    }
    void Version(std::string& out, Field field, const std::optional<uint32_t>& word)
    {
        if (!word)
        {
            Null(out, field);
            return;
        }
        Text(out, field, m_version.Get(*word, [&word] { return VersionText(*word); }));
    }
    void Bool(std::string& out, Field field, bool value)
    {
        out += m_keys[field];
        out += value ? "true" : "false";
    }
    void Null(std::string& out, Field field)
    {
        out += m_keys[field];
        out += "null";
    }

    std::array<std::string, kFieldCount> m_keys;
    CLastText<uint32_t> m_version;
    json m_text = json::string_t();
    std::size_t m_rows = 0;
};

// A field as CSV has it: quoted when it holds a comma, a quote or a line break.
void AppendCsvField(std::string_view text, std::string& out)
{
    bool plain = true;
    for (const char c : text)
    {
        plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    }
    if (plain)
    {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text)
    {
        if (c == '"')
        {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Text from outside: one that a spreadsheet would start a formula with is led by an apostrophe,
// which keeps it a text.
void AppendOutsideText(const std::string& text, std::string& out)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
    {
        AppendCsvField("'" + text, out);
        return;
    }
    AppendCsvField(text, out);
}

// A text a spreadsheet would otherwise read as a number ("7.10" as 7.1): written as a formula
// that yields the text itself, with its quotes doubled, so the cell keeps it as it is.
void AppendKeptText(const std::string& text, std::string& out)
{
    if (text.empty())
    {
        return;
    }
    std::string formula = "=\"";
    for (const char c : text)
    {
        formula += c;
        if (c == '"')
        {
            formula += '"';
        }
    }
    AppendCsvField(formula + "\"", out);
}

// "2026-12-16T15:39:04.123Z" as "2026-12-16T15:39:04.123": the form a spreadsheet reads as a
// date and time; the zone is in the column's name.
void AppendTime(const std::string& stamp, std::string& out)
{
    if (!stamp.empty() && stamp.back() == 'Z')
    {
        AppendCsvField(std::string_view(stamp).substr(0, stamp.size() - 1), out);
        return;
    }
    AppendOutsideText(stamp, out);
}

template <typename T> void AppendNumber(const std::optional<T>& value, std::string& out)
{
    if (value)
    {
        out += std::to_string(*value);
    }
}

void AppendVersion(const std::optional<uint32_t>& word, CLastText<uint32_t>& texts,
                   std::string& out)
{
    if (word)
    {
        AppendKeptText(texts.Get(*word, [&word] { return VersionText(*word); }), out);
        static constexpr char kDigits[] = "0123456789ABCDEF";
        out += ",0x";
        for (int shift = 28; shift >= 0; shift -= 4)
        {
            out += kDigits[(*word >> shift) & 0xF];
        }
    }
    else
    {
        out += ',';
    }
}

constexpr char kCsvHeader[] =
    "attempt_id,started (UTC),ended (UTC),host,serial,unit,front_end,program_version,usb_bus,"
    "usb_ports,type,type_name,version_before,version_before_word,boot,version_written,"
    "version_written_word,result,text,bytes_written,verified,duration_ms\r\n";

class CCsvWriter final : public CHistoryWriter
{
public:
    void Row(const AttemptRecord& record, std::string& out) override
    {
        Header(out);
        AppendOutsideText(record.attemptId, out);
        out += ',';
        AppendTime(record.startedAt, out);
        out += ',';
        AppendTime(record.endedAt, out);
        out += ',';
        AppendOutsideText(record.host, out);
        out += ',';
        AppendOutsideText(record.serial, out);
        out += ',';
        AppendOutsideText(record.unitPath, out);
        out += ',';
        AppendOutsideText(record.frontEnd, out);
        out += ',';
        AppendKeptText(record.programVersion, out);
        out += ',';
        AppendNumber(record.usbBus, out);
        out += ',';
        AppendKeptText(record.usbPorts, out);
        out += ',';
        AppendNumber(record.machineType, out);
        out += ',';
        if (record.machineType)
        {
            AppendOutsideText(MachineName(*record.machineType), out);
        }
        out += ',';
        AppendVersion(record.versionBefore, m_version, out);
        out += ',';
        if (record.bootCode)
        {
            out += *record.bootCode ? "true" : "false";
        }
        out += ',';
        AppendVersion(record.versionWritten, m_version, out);
        out += ',';
        AppendNumber(record.resultCode, out);
        out += ',';
        AppendOutsideText(record.resultText, out);
        out += ',';
        out += std::to_string(record.bytesWritten);
        out += record.verified ? ",true," : ",false,";
        AppendNumber(record.durationMs, out);
        out += "\r\n";
    }
    void End(std::string& out) override { Header(out); }

private:
    void Header(std::string& out)
    {
        if (!m_headerDone)
        {
            m_headerDone = true;
            out += kCsvHeader;
        }
    }

    CLastText<uint32_t> m_version;
    bool m_headerDone = false;
};

} // namespace

std::unique_ptr<CHistoryWriter> NewHistoryJsonWriter()
{
    return std::make_unique<CJsonWriter>();
}

std::unique_ptr<CHistoryWriter> NewHistoryJsonObjectWriter()
{
    return std::make_unique<CJsonObjectWriter>();
}

std::unique_ptr<CHistoryWriter> NewHistoryCsvWriter()
{
    return std::make_unique<CCsvWriter>();
}

std::string WriteAll(CHistoryWriter& writer, const std::vector<AttemptRecord>& records)
{
    std::string out;
    for (const AttemptRecord& record : records)
    {
        writer.Row(record, out);
    }
    writer.End(out);
    return out;
}

std::string HistoryJson(const std::vector<AttemptRecord>& records)
{
    return WriteAll(*NewHistoryJsonWriter(), records);
}

std::string HistoryCsv(const std::vector<AttemptRecord>& records)
{
    return WriteAll(*NewHistoryCsvWriter(), records);
}
