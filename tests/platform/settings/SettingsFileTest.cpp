/*
 * Checks the text settings format. A typed map is serialized and parsed back unchanged, dword and
 * binary values are written as tab-separated lines, and parsing drops malformed lines while naming
 * them by number in the error text.
 */
#include <gtest/gtest.h>

#include "platform/settings/SettingsFile.h"

TEST(SettingsFile, RoundTripsEveryTypeAndAwkwardNames)
{
    CSettingsMap values;
    values["m_nLayout"] = {ESettingType::Dword, 4294967295u, ""};
    // The string mixes newline, tab, backslash, CR, control bytes and bytes above 0x7F, so each
    // must be escaped on writing and restored on reading.
    values["CheckUpdatesText"] = {ESettingType::String, 0, "line 1\nline 2\t\\ \r \x01 \x7F K\xC3\xB6ln"};
    // Tabs, newlines, backslashes, " = " and "#" inside a name must survive too, although tab
    // separates fields and "#" opens a comment line.
    values["weird\tname\nwith\\escapes = #"] = {ESettingType::String, 0, ""};
    values["#starts-with-hash"] = {ESettingType::Dword, 0, ""};
    values["SatelliteData_x"] = {ESettingType::Binary, 0, std::string("\x00\xFF\x10\x80", 4)};
    values["empty"] = {ESettingType::Binary, 0, ""};
    const std::string strText = CSettingsFile::Serialize(values, "test");
    CSettingsMap back;
    std::string strError;
    ASSERT_TRUE(CSettingsFile::Parse(strText, back, &strError)) << strError << "\n" << strText;
    EXPECT_EQ(back, values);
    EXPECT_NE(strText.find("dword\tm_nLayout\t4294967295\n"), std::string::npos) << strText;
    // Each line is type, name and value joined by tabs. A dword is written in decimal and binary
    // data as lower-case hex.
    EXPECT_NE(strText.find("binary\tSatelliteData_x\t00ff1080\n"), std::string::npos) << strText;
}

TEST(SettingsFile, MalformedLinesAreSkippedAndNamed)
{
    const char* const aBad[] = {
        "dword\tx\t-1\n", "dword\tx\t99999999999\n", "dword\tx\t12a\n", "sz\tx\tbad\\q\n", "sz\tx\ttrailing\\\n",
        "binary\tx\t0\n", "binary\tx\tzz\n",         "real\tx\t1\n",    "sz\tx\n",         "sz\t\tvalue\n",
        "sz\tx\ty\tz\n",  "\xFF\xFE\x00\x01",        "sz\tx\t\\x4\n",
    };
    for (const char* psz : aBad) {
        CSettingsMap values{{"keep", {}}};
        std::string strError;
        EXPECT_FALSE(CSettingsFile::Parse(psz, values, &strError)) << psz;
        // A failed parse empties the map, so the prior "keep" entry is gone. The error text starts
        // with the bad line's number.
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(strError.rfind("line 1:", 0), 0u) << strError;
    }
    // Good lines around a bad one are kept; each bad line is named.
    CSettingsMap kept;
    std::string strError;
    EXPECT_FALSE(CSettingsFile::Parse("sz\ta\tb\ndword\tx\t-1\nsz\tc\td\nreal\ty\t1\n", kept, &strError));
    EXPECT_EQ(kept.size(), 2U);
    // The two good lines are kept. The bad lines' messages are joined with "; " in line order.
    EXPECT_EQ(strError, "line 2: bad number; line 4: unknown value type");

    CSettingsMap values;
    // Comment lines, blank lines and CRLF endings are accepted, and parsing empty text leaves an
    // empty map.
    EXPECT_TRUE(CSettingsFile::Parse("# comment\r\n\r\nsz\ta\tb\r\n", values));
    EXPECT_EQ(values["a"].strData, "b");
    EXPECT_TRUE(CSettingsFile::Parse("", values));
    EXPECT_TRUE(values.empty());
}
