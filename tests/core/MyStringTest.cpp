/*
 * Tests the string array and string helpers and the number routines that ignore the locale. They
 * cover joining, removing duplicates, sorting without regard to case, checking and repairing byte
 * text, making text fit for XML and for logs, grouping thousands, splitting, and parsing numbers.
 * Some tests switch to a comma-decimal locale through tvtest::ScopedLocale, so the expected text
 * shows that formatting and parsing do not follow the C locale's decimal point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "core/MyString.h"
#include "core/Numbers.h"
#include "support/TestSupport.h"

TEST(MyStringArray, JoinEqualDuplicatesFormat)
{
    CMyStringArray a{"a", "b", "a", "c", "b"};
    EXPECT_EQ(a.Join(", "), "a, b, a, c, b");
    // RemoveDuplicates keeps the last copy of each string, in order: in a, b, a, c, b the first a
    // and the first b go, which leaves a, c, b.
    a.RemoveDuplicates();
    EXPECT_EQ(a, (CStringArray{"a", "c", "b"}));
    // IsEqual compares case by case and length by length: one letter in another case, or one
    // element fewer, makes the arrays differ.
    EXPECT_TRUE(a.IsEqual(CStringArray{"a", "c", "b"}));
    EXPECT_FALSE(a.IsEqual(CStringArray{"a", "C", "b"}));
    EXPECT_FALSE(a.IsEqual(CStringArray{"a", "c"}));
    EXPECT_EQ(CMyStringArray().Join(","), "");
    a.AddFormat("%s=%d", "n", 5);
    EXPECT_EQ(a.back(), "n=5");
    // A 6000-character argument shows that AddFormat keeps output longer than a small fixed
    // buffer, with nothing cut off.
    a.AddFormat("%s", std::string(6000, 'q').c_str());
    EXPECT_EQ(a.back().size(), 6000u);
}

TEST(MyStringArray, SortNoCase)
{
    CMyStringArray a{"delta", "Alpha", "charlie", "Bravo"};
    // LessNoCase sorts on letters without regard to case, so "Alpha" and "Bravo" fall between the
    // lower-case words instead of before all of them as plain byte order would put them.
    std::sort(a.begin(), a.end(), CMyStringArray::LessNoCase);
    EXPECT_EQ(a, (CStringArray{"Alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(CMyStringArray::CompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(CMyStringArray::CompareNoCase("abc", "ABD"), 0);
}

TEST(MyStringArray, RepairUtf8)
{
    CMyStringArray a{"K\xC3\xB6ln", "K\xF6ln", "\x80 100", "", "plain", "\xE6\x97\xA5\xE6\x9C\xAC"};
    a.RepairUtf8();
    EXPECT_EQ(a[0], "K\xC3\xB6ln");      // valid UTF-8 stays
    EXPECT_EQ(a[1], "K\xC3\xB6ln");      // Latin-1 "ö" repaired
    EXPECT_EQ(a[2], "\xE2\x82\xAC 100"); // Windows-1252 euro sign
    EXPECT_EQ(a[3], "");
    EXPECT_EQ(a[4], "plain");
    EXPECT_EQ(a[5], "\xE6\x97\xA5\xE6\x9C\xAC");
    // IsValidUtf8 must reject each of these samples; printing the sample on failure shows which
    // one passed.
    for (const char* psz : {"\xC3", "\xE6\x97", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(IsValidUtf8(psz)) << psz;
    // RepairUtf8 gives valid UTF-8 even from an input that the validator rejects.
    EXPECT_TRUE(IsValidUtf8(RepairUtf8("\xC3")));
    // Converting to UTF-16 and back must return the input bytes unchanged.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("a\xF0\x9F\x98\x80z")), "a\xF0\x9F\x98\x80z");
    // A lone UTF-16 surrogate unit is turned into a fixed replacement sequence, so the conversion
    // still produces output.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// Outside text on its way into an XML file: one byte for each byte that XML
// does not allow, so fixed columns stay; what XML allows passes unchanged.
TEST(MyString, XmlSafeText)
{
    struct SCase {
        std::string strIn;
        std::string strOut;
    };
    const SCase aCases[] = {
        {"2026 12 12  10  2", "2026 12 12  10  2"},
        {"tab\tCR\rLF\n", "tab\tCR\rLF\n"},
        {std::string("nul\0x", 5), "nul?x"},
        {"\x01\x1B[2J\x7F", "??[2J\x7F"},
        {"K\xC3\xB6ln \xE6\x97\xA5", "K\xC3\xB6ln \xE6\x97\xA5"},
        {"K\xF6ln", "K?ln"},                      // Latin-1, not UTF-8
        {"\xED\xA0\x80", "???"},                  // a surrogate
        {"a\xEF\xBF\xBE\xEF\xBF\xBF", "a??????"}, // U+FFFE, U+FFFF
        {"cut \xE6\x97", "cut ??"},
    };
    // Each case also checks that the output keeps the input's byte count, and that a second pass
    // changes nothing.
    for (const SCase& c : aCases) {
        const std::string str = XmlSafeText(c.strIn);
        EXPECT_EQ(str, c.strOut) << EscapeForLog(c.strIn);
        EXPECT_EQ(str.size(), c.strIn.size());
        EXPECT_EQ(XmlSafeText(str), str);
    }
}

// Outside bytes in a log line: printable text as it is, the rest as \xNN,
// cut at the bound.
TEST(MyString, EscapeForLog)
{
    EXPECT_EQ(EscapeForLog("{\"sc\":\"DL1ABC\"}"), "{\"sc\":\"DL1ABC\"}");
    // NUL, CR, LF, DEL and the other control bytes come out as \x with two upper-case hex digits.
    EXPECT_EQ(EscapeForLog(std::string("a\0b\x1B[2J\r\n\x7F", 10)), "a\\x00b\\x1B[2J\\x0D\\x0A\\x7F");
    // A backslash is doubled, so a literal backslash can't be taken for the start of an escape.
    EXPECT_EQ(EscapeForLog("back\\slash"), "back\\\\slash");
    EXPECT_EQ(EscapeForLog("K\xC3\xB6ln \xFF \xC2\x85"), "K\xC3\xB6ln \\xFF \\xC2\\x85"); // C1 NEL escaped
    // The default bound is 512: 600 input bytes give 512 of them followed by "...".
    EXPECT_EQ(EscapeForLog(std::string(600, 'x')), std::string(512, 'x') + "...");
    // The bound counts input bytes, not output characters: with a bound of 4, twenty control bytes
    // give four escapes of four characters each, then "...".
    EXPECT_EQ(EscapeForLog(std::string(20, '\x01'), 4), "\\x01\\x01\\x01\\x01...");
}

TEST(MyString, ThousandsGrouping)
{
    struct {
        std::uint32_t n;
        const char* psz;
    } const aU[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"}};
    for (const auto& c : aU)
        EXPECT_EQ(CMyString().FormatThousands(c.n), c.psz);
    struct {
        std::int64_t n;
        const char* psz;
    } const a64[] = {{-1000, "-1.000"}, {-999, "-999"}, {14074000, "14.074.000"}, {100, "100"}, {-100000, "-100.000"}};
    for (const auto& c : a64)
        EXPECT_EQ(CMyString().FormatThousands64(c.n), c.psz);

    // No locale: the same text under a comma-decimal locale.
    tvtest::ScopedLocale de("de_DE.UTF-8");
    std::string str;
    // FormatThousandsDouble writes one decimal and groups the integer part with commas.
    CMyString::FormatThousandsDouble(str, 1234567.25);
    EXPECT_EQ(str, "1,234,567.2");
    // Rounding carries into the integer part before grouping: 999.96 becomes 1000.0, which is then
    // written "1,000.0".
    CMyString::FormatThousandsDouble(str, 999.96);
    EXPECT_EQ(str, "1,000.0");
    CMyString::FormatThousandsDouble(str, 0.04);
    EXPECT_EQ(str, "0.0");
}

TEST(MyString, Split)
{
    CStringArray a;
    // Split keeps empty fields, a trailing one included, and replaces whatever the array held
    // before.
    CMyString("a,,b,").Split(a, ',');
    EXPECT_EQ(a, (CStringArray{"a", "", "b", ""}));
    CMyString("a").Split(a, ',');
    EXPECT_EQ(a, (CStringArray{"a"}));
    // An empty input gives no fields at all, not one empty field.
    CMyString("").Split(a, ',');
    EXPECT_TRUE(a.empty());
    // SplitCommas drops empty fields, so a text made only of commas gives an empty array.
    CMyString("a,,b,").SplitCommas(a);
    EXPECT_EQ(a, (CStringArray{"a", "b"}));
    CMyString(",,,").SplitCommas(a);
    EXPECT_TRUE(a.empty());
    CMyString("x\ty").Split(a, '\t');
    EXPECT_EQ(a, (CStringArray{"x", "y"}));
}

TEST(Numbers, NoLocaleInFilesAndProtocols)
{
    tvtest::ScopedLocale de("de_DE.UTF-8");
    // The test is skipped, not failed, when the locale can't be set, because the point is to see a
    // comma-decimal locale being ignored.
    if (!de.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(FormatDouble(51.5), "51.5");
    // With no precision given, FormatDouble writes enough digits for 0.1 to read back as the same
    // double.
    EXPECT_EQ(FormatDouble(0.1), "0.10000000000000001");
    // With a precision, the trailing zero is left out.
    EXPECT_EQ(FormatDouble(-0.25, 3), "-0.25");
    EXPECT_EQ(FormatFixed(2.345, 1), "2.3");
    double d = 0;
    // ParseDouble accepts spaces around the number, a leading '+' and an exponent.
    EXPECT_TRUE(ParseDouble(" 51.5 ", d));
    EXPECT_DOUBLE_EQ(d, 51.5);
    EXPECT_TRUE(ParseDouble("+1e3", d));
    EXPECT_DOUBLE_EQ(d, 1000);
    // d is set to 7 first, so the check after the loop proves that every rejected input left the
    // output untouched.
    d = 7;
    for (const char* psz : {"51,5", "", "nan", "inf", "-inf", "1.5x", "abc"})
        EXPECT_FALSE(ParseDouble(psz, d)) << psz;
    EXPECT_EQ(d, 7);
    // The third argument lets a non-finite value through; without it, "inf" is rejected.
    EXPECT_TRUE(ParseDouble("inf", d, true));
    int n = 0;
    EXPECT_TRUE(ParseInt("-42", n));
    EXPECT_EQ(n, -42);
    // A value that does not fit in int is rejected instead of wrapped, and so is any fractional
    // text.
    EXPECT_FALSE(ParseInt("99999999999", n));
    EXPECT_FALSE(ParseInt("4.2", n));
    std::uint32_t u = 0;
    // ParseUInt takes the whole 32-bit unsigned range but refuses a minus sign.
    EXPECT_TRUE(ParseUInt("4294967295", u));
    EXPECT_FALSE(ParseUInt("-1", u));
}
