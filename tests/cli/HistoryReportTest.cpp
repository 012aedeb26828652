// lumo-update --history's formats for scripts: CSV quoted where a field needs it, JSON with
// null where a record knows nothing, and an unfinished attempt said as such in the table.
#include "HistoryReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

AttemptRecord Finished()
{
    AttemptRecord record;
    record.attemptId = "00000000-0000-4000-8000-000000000001";
    record.startedAt = "2026-12-16T10:00:00.000Z";
    record.endedAt = "2026-12-16T10:00:02.500Z";
    record.host = "bench,3";
    record.programVersion = "7.11";
    record.frontEnd = "lumo-update --all";
    record.unitPath = "usb:1-4.2:1.0";
    record.usbBus = 1;
    record.usbPorts = "4.2";
    record.machineType = 2;
    record.versionBefore = 0x07000500;
    record.bootCode = true;
    record.resultCode = 3;
    record.resultText = "Written 1984 bytes, \"then\" a failure,\nend";
    record.bytesWritten = 1984;
    record.durationMs = 2500;
    return record;
}

TEST(HistoryReport, CsvQuotesFieldsThatNeedItAndDoublesQuotes)
{
    AttemptRecord running;
    running.attemptId = "00000000-0000-4000-8000-000000000002";
    running.startedAt = "2026-12-16T11:00:00.000Z";
    running.host = "plain";
    running.programVersion = "7.11";
    running.frontEnd = "dialog";
    const std::string csv = HistoryCsv({running, Finished()});
    const std::string header = "attempt_id,started_at,ended_at,host,program_version,front_end,unit,"
                               "usb_bus,usb_ports,type,type_name,version_before,boot,"
                               "version_written,result,text,bytes_written,verified,duration_ms\r\n";
    EXPECT_EQ(
        csv, header + "00000000-0000-4000-8000-000000000002,2026-12-16T11:00:00.000Z,,plain,7.11,"
                      "dialog,,,,,,,,,,,0,false,\r\n"
                      "00000000-0000-4000-8000-000000000001,2026-12-16T10:00:00.000Z,"
                      "2026-12-16T10:00:02.500Z,\"bench,3\",7.11,lumo-update --all,usb:1-4.2:1.0,"
                      "1,4.2,2,Vantor Plus Display,7.05,true,,3,\"Written 1984 bytes, \"\"then\"\" "
                      "a failure,\nend\",1984,false,2500\r\n");
}

TEST(HistoryReport, JsonHasEveryFieldWithNullForWhatIsUnknown)
{
    AttemptRecord running = Finished();
    running.endedAt.clear();
    running.resultCode.reset();
    running.durationMs.reset();
    running.usbBus.reset();
    running.usbPorts.clear();
    const auto parsed = nlohmann::json::parse(HistoryJson({running, Finished()}));
    ASSERT_EQ(parsed.size(), 2U);
    EXPECT_TRUE(parsed[0]["ended_at"].is_null());
    EXPECT_TRUE(parsed[0]["result"].is_null());
    EXPECT_TRUE(parsed[0]["usb_bus"].is_null() && parsed[0]["usb_ports"].is_null());
    EXPECT_EQ(parsed[1]["usb_bus"], 1);
    EXPECT_EQ(parsed[1]["usb_ports"], "4.2");
    EXPECT_EQ(parsed[1]["version_before"], "7.05");
    EXPECT_TRUE(parsed[1]["version_written"].is_null());
    EXPECT_EQ(parsed[1]["text"], Finished().resultText);
    EXPECT_EQ(parsed[1].size(), 19U);

    const std::string table = HistoryTableText({running});
    EXPECT_NE(table.find("unfinished"), std::string::npos) << table;
    EXPECT_NE(table.find("7.05 boot"), std::string::npos) << table;
    EXPECT_EQ(table.find('\n'), table.find("text") + 4) << "one line per attempt\n" << table;
}

} // namespace
