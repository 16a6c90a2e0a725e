// The age of the process for start-up timings.
#include "core/ProcessClock.h"

#include <gtest/gtest.h>

TEST(ProcessClock, AgeIsReadAndOnlyGrows)
{
    const double dFirst = MillisecondsSinceProcessStart();
    ASSERT_GE(dFirst, 0.0) << "the start time could not be read";
    EXPECT_LT(dFirst, 24.0 * 3600.0 * 1000.0); // no test process runs for a day
    const double dSecond = MillisecondsSinceProcessStart();
    EXPECT_GE(dSecond, dFirst);
}
