// The JSON event lines of one attempt: what each event carries, progress at most a few times a
// second, text from outside kept valid, and everything passed on to the view for people.
#include "JsonEvents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace
{

using nlohmann::json;

// The view for people behind the events: counts what reaches it.
class CCountingView final : public IUpdateView
{
public:
    void SetStatusText(const std::string&) override { ++calls; }
    void ShowProgress(uint32_t, uint32_t, uint32_t) override { ++calls; }
    void ShowAttemptEnded(const AttemptRecord&) override { ++calls; }
    void EndDialog() override {}
    int calls = 0;
};

std::vector<json> Lines(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    {
        text.append(buffer, got);
    }
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(json::parse(line)); // throws, failing the test, on a line not JSON
    }
    return lines;
}

TEST(JsonEvents, ProgressComesAtMostFourTimesASecondAndEverythingReachesThePeoplesView)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CJsonEventStream stream(file, "lumo-update");
    CCountingView people;
    CJsonEventView view(people, stream, "id-1", true);
    view.ShowUnitOpened("sim:/u/unit0", "LU-\xff"); // a serial number that is not UTF-8

    constexpr uint32_t kTotal = 1000000;
    view.ShowProgress(0, 0, kTotal);
    const auto start = std::chrono::steady_clock::now();
    uint32_t calls = 1;
    for (uint32_t written = 1;
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600);
         ++written, ++calls)
    {
        view.ShowProgress(0, written, kTotal);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    AttemptRecord record;
    record.unitPath = "sim:/u/unit0";
    record.serial = "LU-\xff";
    record.resultCode = 3;
    record.resultText = "Written 992 bytes so far, but failed trying to write the next 992 chunk";
    record.bytesWritten = 992;
    view.ShowAttemptEnded(record);
    EXPECT_EQ(people.calls, static_cast<int>(calls) + 1) << "every call reaches the people's view";

    const std::vector<json> lines = Lines(file);
    std::fclose(file);
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[0]["event"], "format");
    EXPECT_EQ(lines[1]["event"], "arrived");
    EXPECT_EQ(lines[1]["serial"], "LU-\xEF\xBF\xBD"); // replaced, the line still JSON
    EXPECT_EQ(lines[2]["event"], "payload");
    EXPECT_EQ(lines[2]["step"], 1);
    EXPECT_EQ(lines[2]["bytes"], kTotal);
    std::size_t progress = 0;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i]["event"], "progress") << lines[i];
        EXPECT_EQ(lines[i]["attempt_id"], "id-1");
        EXPECT_LT(lines[i]["written"].get<uint32_t>(), calls);
        ++progress;
    }
    // Hundreds of calls in 600 ms: some progress, and never more than one per 250 ms (the
    // payload event started the count a moment before the clock here did: one of slack).
    EXPECT_GE(progress, 1U);
    EXPECT_LE(progress, static_cast<std::size_t>(elapsed / CJsonEventView::kProgressEvery) + 1);
    const json& result = lines.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["code"], 3);
    EXPECT_EQ(result["bytes"], 992);
    EXPECT_EQ(result["verified"], false);
    EXPECT_TRUE(result["version_written"].is_null());
}

} // namespace
