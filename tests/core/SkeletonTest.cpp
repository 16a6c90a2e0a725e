#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/TestSupport.h"

// The test main must never let a test see the user's real folders.
TEST(TestSupport, FoldersArePrivate)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_NE(std::string(data).find("tvtest-"), std::string::npos);
    tvtest::ScopedLocale de("de_DE.UTF-8");
    if (!de.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(std::localeconv()->decimal_point[0], ',');
}
