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

// The program's own age starts when its code first ran: never before the
// process began, so it is never larger than the process's age.
TEST(ProcessClock, ProgramAgeIsWithinTheProcessAge)
{
    const double dProgram = MillisecondsSinceProgramStart();
    const double dProcess = MillisecondsSinceProcessStart();
    ASSERT_GE(dProgram, 0.0);
    // The process age has the kernel's tick resolution (10 ms at most usually).
    EXPECT_LE(dProgram, dProcess + 20.0);
    EXPECT_GE(MillisecondsSinceProgramStart(), dProgram);
}
