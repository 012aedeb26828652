#include "AttemptJournal.h"

#include "PrintableText.h"
#include "UpdateSequence.h"

JournalPriority AttemptPriority(int32_t result)
{
    switch (result)
    {
    case kUpdateOk:
        return JournalPriority::Info;
    case kUpdateRefused:
        return JournalPriority::Warning;
    default:
        return JournalPriority::Error;
    }
}

std::vector<JournalField> AttemptJournalFields(const AttemptRecord& record)
{
    std::vector<JournalField> fields = {{"LUMO_UNIT_PATH", record.unitPath}};
    if (!record.serial.empty())
    {
        fields.emplace_back("LUMO_SERIAL", record.serial);
    }
    fields.emplace_back("LUMO_RESULT", std::to_string(record.resultCode.value_or(-1)));
    fields.emplace_back("LUMO_ATTEMPT_ID", record.attemptId);
    return fields;
}

void JournalAttempt(const AttemptRecord& record)
{
    const int32_t result = record.resultCode.value_or(-1);
    const std::string unit = record.unitPath.empty() ? std::string("no unit") : record.unitPath;
    const std::string outcome =
        result == kUpdateOk ? std::string("updated") : "failed (" + std::to_string(result) + ")";
    SendJournalEntry(AttemptPriority(result),
                     unit + "  " + outcome + "  " + OneLine(record.resultText),
                     AttemptJournalFields(record));
}
