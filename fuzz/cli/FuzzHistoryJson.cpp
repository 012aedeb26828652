// lumo-update --history --json's writer against the JSON library's dump of each record's
// object: records made of arbitrary texts (any bytes, UTF-8 or not) and fields set or not must
// come out as the same bytes.
#include "HistoryReport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

template <typename T> std::optional<T> Maybe(FuzzedDataProvider& data)
{
    return data.ConsumeBool() ? std::optional<T>(data.ConsumeIntegral<T>()) : std::nullopt;
}

AttemptRecord MadeRecord(FuzzedDataProvider& data)
{
    const auto text = [&data] { return data.ConsumeRandomLengthString(48); };
    AttemptRecord record;
    record.attemptId = text();
    record.startedAt = text();
    record.endedAt = text();
    record.host = text();
    record.programVersion = text();
    record.frontEnd = text();
    record.unitPath = text();
    record.usbBus = Maybe<uint32_t>(data);
    record.usbPorts = text();
    record.serial = text();
    record.machineType = Maybe<uint32_t>(data);
    record.versionBefore = Maybe<uint32_t>(data);
    record.bootCode = data.ConsumeBool() ? std::optional<bool>(data.ConsumeBool()) : std::nullopt;
    record.versionWritten = Maybe<uint32_t>(data);
    record.resultCode = Maybe<int32_t>(data);
    record.resultText = text();
    record.bytesWritten = data.ConsumeIntegral<uint64_t>();
    record.verified = data.ConsumeBool();
    record.durationMs = Maybe<uint64_t>(data);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    std::vector<AttemptRecord> records;
    const int count = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i)
    {
        records.push_back(MadeRecord(data));
    }
    if (HistoryJson(records) != WriteAll(*NewHistoryJsonObjectWriter(), records))
    {
        std::abort();
    }
    return 0;
}
