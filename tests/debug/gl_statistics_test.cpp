/*
 * Puts one sample into a Statistics object and checks that streaming it adds no text at all.
 */
#include "debug/gl_statistics.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(GlStatistics, TextFormWritesNothing)
{
    Statistics statistics;
    statistics.minmax["timer_copy_action"].Add(2.0f);
    std::ostringstream os;
    os << "GlobalStatistics:" << statistics << "|";
    EXPECT_EQ(os.str(), "GlobalStatistics:|");
}
