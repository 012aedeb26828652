// Trace lines reach an installed sink exactly as formatted, and standard error only in debug
// builds.
#include "Trace.h"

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

TEST(Trace, GoesToStandardErrorInDebugBuildsOnly)
{
    testing::internal::CaptureStderr();
    Trace("\n%x", 0x3E00U);
    const std::string written = testing::internal::GetCapturedStderr();
#ifdef NDEBUG
    EXPECT_EQ(written, "");
#else
    EXPECT_EQ(written, "\n3e00");
#endif
}

} // namespace
