// The tracking texts of both interfaces, byte for byte, with "." decimals
// also under a comma-decimal locale, and the memory that decides a push.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/TrackingText.h"
#include "support/TestSupport.h"

namespace {

struct STextCase {
    int nFormat;
    const char* pszName;
    double dAz, dEl, dRR;
    const char* pszText;
};

const STextCase kCases[] = {
    {1, "ISS (ZARYA)", 123.456, 45.678, -3.1234567891, "ISS-(ZARYA) AZ:123.5 EL:+45.7 RR:-3.1234567891 AH:Y"},
    {1, "MOON", 270.0, -12.3, 0.25, "MOON AZ:270.0 EL:+0.0 RR:0.2500000000 AH:N"},
    {1, "AO 7", 0.04, 0.0, 0.0, "AO-7 AZ:0.0 EL:+0.0 RR:0.0000000000 AH:Y"},
    {1, "X", 10.0, -0.0, 1.0, "X AZ:10.0 EL:+0.0 RR:1.0000000000 AH:Y"},
    {2, "ISS (ZARYA)", 123.456, 45.678, -3.0, "SNISS-(ZARYA) AZ123.5 EL45.7 DN100000000 UP100000000"},
    {2, "MOON", 359.96, -0.01, 0.0, "SNMOON AZ360.0 EL0.0 DN100000000 UP100000000"},
    {0, "ISS", 1.0, 2.0, 3.0, ""},
    {3, "ISS", 1.0, 2.0, 3.0, ""},
};

void CheckAll()
{
    for (const STextCase& c : kCases) {
        const std::string str = FormatTrackingText(c.nFormat, c.pszName, c.dAz, c.dEl, c.dRR);
        EXPECT_EQ(str, c.pszText) << c.nFormat << " " << c.pszName;
        // 40 characters of text make 41 bytes with the zero the server sends.
    }
}

} // namespace

TEST(TrackingText, BothFormats)
{
    CheckAll();
}

TEST(TrackingText, DecimalPointWhateverTheLocale)
{
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    ASSERT_TRUE(locale.Available()) << "tools/install-deps.sh generates de_DE.UTF-8";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5"); // the locale is really in force
    CheckAll();
}

TEST(TrackingText, LongNamesAreCutAt255Bytes)
{
    const std::string strLong(300, 'A');
    EXPECT_EQ(FormatOrbitronText(strLong, 1, 2).size(), kMaxTrackingText);
    // A cut never splits a UTF-8 character.
    std::string strUtf8(254, 'B');
    strUtf8 += "\xC3\xA9"; // a two-byte character across the limit
    const std::string str = FormatNovaText(strUtf8, 1, 2, 3);
    EXPECT_EQ(str, std::string(254, 'B'));
}

TEST(TrackingText, PushOnlyOnANewSecondFormatOrText)
{
    CTrackingTextMemory memory;
    EXPECT_TRUE(memory.ShouldPush(100, 1, "A"));
    EXPECT_FALSE(memory.ShouldPush(100, 1, "A"));
    EXPECT_TRUE(memory.ShouldPush(101, 1, "A")); // a new second
    EXPECT_TRUE(memory.ShouldPush(101, 2, "A")); // a new format
    EXPECT_TRUE(memory.ShouldPush(101, 2, "B")); // a new text
    EXPECT_FALSE(memory.ShouldPush(101, 2, "B"));
}

TEST(TrackingText, PositionsReachTheSinkOncePerSecondFormatOrText)
{
    std::vector<std::string> astrPosted;
    SetTrackingDataSink([&](const char* psz) { astrPosted.emplace_back(psz); });
    CTrackingTextMemory memory;
    EXPECT_TRUE(PostTrackingPosition(memory, 10, 2, "MOON", 100.0, 20.0, 0.1));
    EXPECT_FALSE(PostTrackingPosition(memory, 10, 2, "MOON", 100.0, 20.0, 0.1));
    EXPECT_FALSE(PostTrackingPosition(memory, 10, 0, "MOON", 100.0, 20.0, 0.1)); // interface 0: no text
    EXPECT_TRUE(PostTrackingPosition(memory, 10, 1, "MOON", 100.0, 20.0, 0.1));
    SetTrackingDataSink({});
    PostTrackingData("nowhere"); // no server: dropped
    ASSERT_EQ(astrPosted.size(), 2u);
    EXPECT_EQ(astrPosted[0], "SNMOON AZ100.0 EL20.0 DN100000000 UP100000000");
    EXPECT_EQ(astrPosted[1], "MOON AZ:100.0 EL:+20.0 RR:0.1000000000 AH:Y");
}
