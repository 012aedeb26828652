/*
 * Builds two JSON documents, one for units and one for depot rows, each gathered whole in memory
 * and returned as indented text with a final line break. Both pass their records through
 * PutIdentity, so the identity fields follow the same rules and differ only in the name of the
 * version's key. The plain json type sorts its keys, so the order of the assignments does not show
 * in the output.
 */
#include "JsonReport.h"

#include "FormatText.h"
#include "JsonFields.h"
#include "MachineCatalogue.h"

#include <nlohmann/json.hpp>

namespace
{

using nlohmann::json;

// Four lowercase hexadecimal digits as text, with leading zeros kept: 0x1a becomes "001a".
json HexId(const std::optional<uint16_t>& id)
{
    return NullWhenAbsent(id, [](uint16_t value)
                          { return FormatText("%04x", static_cast<unsigned>(value)); });
}

// The identity fields of a unit: all null when it was not identified.
void PutIdentity(json& object, const std::optional<uint32_t>& type, uint32_t version, bool boot,
                 const char* versionKey)
{
    // The type alone decides, since version and boot are plain values that cannot say they are
    // unknown. The keys are still written, so every object has the same members.
    if (!type)
    {
        object["type"] = nullptr;
        object["type_name"] = nullptr;
        object[versionKey] = nullptr;
        object["version_word"] = nullptr;
        object["boot"] = nullptr;
        return;
    }
    object["type"] = *type;
    object["type_name"] = MachineName(*type);
    object[versionKey] = VersionText(version);
    object["version_word"] = version;
    object["boot"] = boot;
}

} // namespace

std::string UnitsJson(const std::vector<UnitRecord>& records)
{
    // Made an array from the start, so that no records give [] and not null.
    json units = json::array();
    for (const UnitRecord& record : records)
    {
        json unit;
        unit["path"] = record.path;
        unit["transport"] = record.transport;
        unit["serial"] = NullWhenEmpty(record.serial);
        unit["vendor_id"] = HexId(record.vendorId);
        unit["product_id"] = HexId(record.productId);
        unit["description"] = record.description;
        unit["accessible"] = record.accessible;
        unit["reason"] = NullWhenEmpty(record.reason);
        PutIdentity(unit, record.machineType, record.version, record.bootCode, "version");
        units.push_back(std::move(unit));
    }
    // Texts from units and the bus are not ours: bytes that are not UTF-8 are replaced rather
    // than refused.
    return units.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string DepotJson(const std::vector<DepotRow>& rows)
{
    json table = json::array();
    for (const DepotRow& row : rows)
    {
        json unit;
        unit["unit"] = row.unit;
        unit["serial"] = NullWhenEmpty(row.serial);
        unit["attempt_id"] = NullWhenEmpty(row.attemptId);
        PutIdentity(unit, row.machineType, row.versionBefore, row.bootCode, "version_before");
        unit["result"] = row.result;
        unit["text"] = row.text;
        unit["version_written"] = NullWhenAbsent(row.versionWritten, VersionText);
        unit["bytes_written"] = row.bytesWritten;
        unit["verified"] = row.verified;
        unit["seconds"] = row.seconds;
        table.push_back(std::move(unit));
    }
    // With the default handler a single byte that is not UTF-8 would throw and lose the whole
    // table.
    return table.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
