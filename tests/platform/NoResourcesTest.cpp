// A program that links no resource table has no resources.
#include "Resources.h"

#include <gtest/gtest.h>

namespace
{

TEST(Resources, AProgramWithoutATableFindsNone)
{
    for (const std::uint16_t id : {0, 1, 144, 146, 65535})
    {
        EXPECT_EQ(FindResource(id), nullptr) << id;
    }
}

} // namespace
