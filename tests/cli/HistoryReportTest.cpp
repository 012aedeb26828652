// lumo-update --history's formats: CSV that a spreadsheet keeps as written (times, versions,
// texts that look like formulas), JSON with null where a record knows nothing, and a table
// whose every row fits the terminal it is written to, outside text made printable.
#include "HistoryTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace
{

// Sets values that are awkward on purpose: a comma in the host, ports "4.10" that would turn into
// 4.1 if read as a number, and a text with commas, quotes and a line break. The CSV, JSON and
// table tests spell these values out as literals, so a change here must be made there too.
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
    record.usbPorts = "4.10";
    record.serial = "LU-0042";
    record.machineType = 2;
    // The version words appear as "7.05" and "7.10" in each format: the third byte is printed as
    // two hexadecimal digits, so 0x10 reads "10" and not 16.
    record.versionBefore = 0x07000500;
    record.versionWritten = 0x07001000;
    record.bootCode = true;
    record.resultCode = 3;
    record.resultText = "Written 1984 bytes, \"then\" a failure,\nend";
    record.bytesWritten = 1984;
    record.durationMs = 2500;
    return record;
}

// An attempt still under way: no end, result, duration, unit or versions, so it shows how each
// format writes what is not known.
AttemptRecord Running()
{
    AttemptRecord running;
    running.attemptId = "00000000-0000-4000-8000-000000000002";
    running.startedAt = "2026-12-16T11:00:00.000Z";
    running.host = "plain";
    running.programVersion = "7.11";
    running.frontEnd = "dialog";
    return running;
}

TEST(HistoryReport, CsvKeepsTimesVersionsAndQuotesForASpreadsheet)
{
    // Running goes in first although Finished started an hour earlier, so the expected text also
    // proves that rows keep the order they are given in.
    const std::string csv = HistoryCsv({Running(), Finished()});
    const std::string header =
        "attempt_id,started (UTC),ended (UTC),host,serial,unit,front_end,program_version,usb_bus,"
        "usb_ports,type,type_name,version_before,version_before_word,boot,version_written,"
        "version_written_word,result,text,bytes_written,verified,duration_ms\r\n";
    // Times lose their trailing Z, as the header already says UTC. Versions and ports are written
    // as a formula yielding a string, ="7.10", whose quotes CSV then doubles; a bare 7.10 would
    // become the number 7.1. Unknown values are empty cells, but bytes_written and verified still
    // show 0 and false.
    EXPECT_EQ(csv, header + "00000000-0000-4000-8000-000000000002,2026-12-16T11:00:00.000,,plain,,,"
                            "dialog,\"=\"\"7.11\"\"\",,,,,,,,,,,,0,false,\r\n"
                            "00000000-0000-4000-8000-000000000001,2026-12-16T10:00:00.000,"
                            "2026-12-16T10:00:02.500,\"bench,3\",LU-0042,usb:1-4.2:1.0,"
                            "lumo-update --all,\"=\"\"7.11\"\"\",1,\"=\"\"4.10\"\"\",2,"
                            "Vantor Plus Display,\"=\"\"7.05\"\"\",0x07000500,true,"
                            "\"=\"\"7.10\"\"\",0x07001000,3,\"Written 1984 bytes, \"\"then\"\" "
                            "a failure,\nend\",1984,false,2500\r\n");
    EXPECT_EQ(HistoryCsv({}), header) << "a header even when nothing matches";
}

TEST(HistoryReport, CsvLeadsOutsideTextThatLooksLikeAFormulaWithAnApostrophe)
{
    // Only the first character decides: =, +, -, @, tab and carriage return get the apostrophe,
    // while the same signs further in ("a=1", "unit-0") stay as they are. CSV quoting comes after
    // that, so the carriage return and the quoted formula are wrapped with the apostrophe inside
    // the quotes.
    const struct
    {
        std::string name;
        std::string cell;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"a\",\"b\")", "\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\""},
        {"a=1", "a=1"},
        {"unit-0", "unit-0"},
    };
    for (const auto& c : cases)
    {
        AttemptRecord record = Running();
        // Serial, unit and host are the texts from outside that stand side by side before
        // front_end, so one row checks all three cells.
        record.serial = c.name;
        record.unitPath = c.name;
        record.host = c.name;
        const std::string csv = HistoryCsv({record});
        // The row is cut out by position and not split into lines, because one of the names holds
        // a carriage return itself. The 2 skips the header's line ending.
        const std::string row = csv.substr(csv.find("\r\n") + 2);
        EXPECT_EQ(row.substr(0, row.find(",dialog,")),
                  "00000000-0000-4000-8000-000000000002,2026-12-16T11:00:00.000,," + c.cell + "," +
                      c.cell + "," + c.cell)
            << c.name;
    }
}

TEST(HistoryReport, JsonHasEveryFieldWithNullForWhatIsUnknown)
{
    // Starts from the full record and clears single fields, so a null can only come from the field
    // that was emptied.
    AttemptRecord running = Finished();
    running.endedAt.clear();
    running.resultCode.reset();
    running.durationMs.reset();
    running.usbBus.reset();
    running.usbPorts.clear();
    running.serial.clear();
    const auto parsed = nlohmann::json::parse(HistoryJson({running, Finished()}));
    ASSERT_EQ(parsed.size(), 2U);
    EXPECT_TRUE(parsed[0]["ended_at"].is_null());
    EXPECT_TRUE(parsed[0]["result"].is_null());
    EXPECT_TRUE(parsed[0]["serial"].is_null());
    EXPECT_TRUE(parsed[0]["usb_bus"].is_null() && parsed[0]["usb_ports"].is_null());
    EXPECT_EQ(parsed[1]["usb_bus"], 1);
    EXPECT_EQ(parsed[1]["usb_ports"], "4.10");
    EXPECT_EQ(parsed[1]["serial"], "LU-0042");
    EXPECT_EQ(parsed[1]["host"], "bench,3");
    EXPECT_EQ(parsed[1]["version_before"], "7.05");
    EXPECT_EQ(parsed[1]["version_written"], "7.10");
    EXPECT_EQ(parsed[1]["text"], Finished().resultText);
    // A field added to or dropped from the JSON changes this count, even if no other line here
    // mentions it.
    EXPECT_EQ(parsed[1].size(), 20U);
    EXPECT_EQ(nlohmann::json::parse(HistoryJson({})), nlohmann::json::array());
}

// The JSON writer writes each record's fields itself; its bytes must be the JSON library's own
// dump of the record's object, whatever the texts hold.
TEST(HistoryReport, JsonIsTheLibrarysOwnDumpOfEveryRecord)
{
    std::vector<AttemptRecord> records = {Finished(), Running(), AttemptRecord{}};
    // Covers escapes, control characters, DEL, valid UTF-8, a sequence cut short and bytes that
    // are never UTF-8. The text with a NUL needs its length of 5, since a string built from the
    // literal alone would end at the NUL and be empty.
    for (const std::string& text :
         {std::string("a \"quote\""), std::string("back\\slash and /"),
          std::string("tab\tbell\a\x1b[2J"), std::string("del \x7f"),
          std::string("caf\xc3\xa9 \xe2\x80\xa6"), std::string("cut \xc3"),
          std::string("bad \xff\xfe end"), std::string("\0zero", 5), std::string()})
    {
        AttemptRecord record = Finished();
        record.host = text;
        record.serial = text;
        record.resultText = text;
        record.machineType = 999; // a type without a name
        record.bootCode = false;
        records.push_back(record);
    }
    // No record, one record and all twelve: the brackets alone, an object without a separator, and
    // objects with separators between them.
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, records.size()})
    {
        const std::vector<AttemptRecord> some(records.begin(),
                                              records.begin() + static_cast<long>(count));
        EXPECT_EQ(HistoryJson(some), WriteAll(*NewHistoryJsonObjectWriter(), some)) << count;
    }
}

// A newline at the end of the text adds no empty line, so a table of three records gives exactly
// four lines, header included.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "…", three bytes long,
// counts as one column.
std::size_t ScreenColumns(const std::string& line)
{
    std::size_t count = 0;
    for (const char c : line)
    {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

TEST(HistoryReport, TableRowsFitTheTerminalAndAreWholeOtherwise)
{
    AttemptRecord odd = Finished();
    odd.host = "st\x1b]0;owned\x07ion";
    odd.unitPath = "sim:/run/user/1000/lumo-units/a-rather-long-folder/unit12";
    odd.serial = "SN-\xff-0001";
    // Longer than the widest terminal tried below (200), so this text has to be cut at every width
    // and only the table without a width can show its end.
    odd.resultText = std::string(300, 'x') + " the end";
    const std::vector<AttemptRecord> records = {Running(), odd, Finished()};

    const auto whole = Lines(HistoryTableText(records));
    // Finished's text holds a line break; four lines prove that it was made printable and did not
    // split the row.
    ASSERT_EQ(whole.size(), 4U);
    EXPECT_EQ(whole[0].rfind("started (UTC)        station     unit", 0), 0U) << whole[0];
    EXPECT_NE(whole[2].find("st\\x1B]0;owned\\x07ion"), std::string::npos) << whole[2];
    EXPECT_NE(whole[2].find("SN-\\xFF-0001"), std::string::npos) << whole[2];
    EXPECT_NE(whole[2].find(odd.unitPath), std::string::npos) << whole[2];
    EXPECT_NE(whole[2].find(" the end"), std::string::npos) << "whole rows keep every text";
    EXPECT_NE(whole[1].find("unfinished"), std::string::npos) << whole[1];
    EXPECT_NE(whole[3].find("7.05 boot  7.10"), std::string::npos) << whole[3];

    for (const std::size_t width : {40U, 60U, 80U, 120U, 200U})
    {
        SCOPED_TRACE(width);
        const std::string table = HistoryTableText(records, width);
        const auto lines = Lines(table);
        ASSERT_EQ(lines.size(), 4U) << table;
        for (const std::string& line : lines)
        {
            EXPECT_LE(ScreenColumns(line), width) << line;
            EXPECT_EQ(line.find('\x1b'), std::string::npos);
        }
        EXPECT_NE(lines[2].find("…"), std::string::npos) << "the long text is cut: " << lines[2];
        EXPECT_NE(lines[2].find("/unit12"), std::string::npos)
            << "a path keeps its end, which tells units apart: " << lines[2];
        // The columns stand where the header puts them, on every row.
        const std::size_t result = lines[0].find("result");
        ASSERT_NE(result, std::string::npos);
        EXPECT_EQ(lines[3].substr(result, 2), "3 ") << table;
        if (width >= 80)
        {
            EXPECT_NE(lines[3].find("LU-0042"), std::string::npos)
                << "the serial number shows from 80 columns: " << table;
        }
        if (width >= 120)
        {
            EXPECT_NE(lines[3].find("7.05 boot"), std::string::npos) << table;
        }
    }
}

} // namespace
