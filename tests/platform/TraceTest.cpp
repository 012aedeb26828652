// Trace lines reach an installed sink exactly as formatted, a file only when one is named, and
// never standard error.
#include "Trace.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(Trace, InstalledSinkGetsTheFormattedTextAndThePreviousComesBack)
{
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    {
        CTraceSinkScope outerScope([&](std::string_view text) { outer.emplace_back(text); });
        Trace("\n%x", 0x1F00U);
        {
            CTraceSinkScope innerScope([&](std::string_view text) { inner.emplace_back(text); });
            Trace("%s", std::string(3000, 'y').c_str());
        }
        Trace("after %d", 2);
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"\n1f00", "after 2"}));
    EXPECT_EQ(inner, (std::vector<std::string>{std::string(3000, 'y')}));
}

TEST(Trace, NeverGoesToStandardErrorUnasked)
{
    // The test runs without LUMO_TRACE_FILE: whatever the build, nothing shows.
    ASSERT_EQ(std::getenv(kTraceFileVariable), nullptr);
    testing::internal::CaptureStderr();
    Trace("\n%x", 0x3E00U);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Trace, FileSinkAppendsToTheNamedFileOnly)
{
    CTempFolder folder;
    const std::filesystem::path path = folder.Write("trace.txt", "before");
    {
        CTraceSinkScope scope(TraceFileSink(path.c_str()));
        Trace("\n%x", 0x1F00U);
        Trace("\n%x", 0x3E00U);
    }
    EXPECT_EQ(ReadText(path), "before\n1f00\n3e00");

    EXPECT_FALSE(TraceFileSink(nullptr));
    EXPECT_FALSE(TraceFileSink(""));
    EXPECT_FALSE(TraceFileSink((folder.Path() / "missing" / "trace.txt").c_str()));
}

} // namespace
