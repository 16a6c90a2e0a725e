/*
 * Checks CTextFile from both sides by writing bytes with WriteFileAtomic and reading them back.
 * Reading splits lines on LF or CRLF, drops a byte-order mark, converts UTF-16 input and passes
 * other bytes through untouched. Writing produces CRLF-terminated lines, with a UTF-8 mark only
 * when it is asked for. ReadLines replaces the array's contents even when it fails, and any
 * failure leaves a message in m_strError.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AtomicFile.h"
#include "core/TextFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

CStringArray ReadBack(const fs::path& path, const std::string& data, bool* pbAny = nullptr)
{
    EXPECT_TRUE(WriteFileAtomic(path, data));
    CTextFile file(path);
    // The array starts non-empty so the test shows that ReadLines replaces the contents rather
    // than appending to them.
    CStringArray aLines{"old"};
    const bool bAny = file.ReadLines(aLines);
    if (pbAny) *pbAny = bAny;
    return aLines;
}

} // namespace

TEST(TextFile, ReadsLinesWhateverTheirEndings)
{
    const fs::path dir = tvtest::MakeTempDir("text");
    const fs::path f = dir / "a.txt";
    struct {
        std::string strData;
        CStringArray aLines;
    } const aCases[] = {
        {"x\r\ny\r\n", {"x", "y"}},
        {"x\ny", {"x", "y"}},
        {"x\n\ny\n", {"x", "", "y"}},
        {"a\rb\n", {"a\rb"}},
        {"\xEF\xBB\xBFhead\n", {"head"}},
        {std::string("\xFF\xFEh\0\xE9\0\n\0", 8), {"h\xC3\xA9"}},    // UTF-16LE with mark
        {std::string("\xFE\xFF\0h\0i\0\r\0\n\0z", 13), {"hi", "z"}}, // UTF-16BE, odd byte dropped
        {std::string("bin\0ary\x01\xFF", 9), {std::string("bin\0ary\x01\xFF", 9)}},
    };
    for (const auto& c : aCases) {
        bool bAny = false;
        EXPECT_EQ(ReadBack(f, c.strData, &bAny), c.aLines) << c.strData;
        EXPECT_TRUE(bAny);
    }
    bool bAny = true;
    // An empty file yields no lines, and ReadLines returns false because nothing was read.
    EXPECT_TRUE(ReadBack(f, "", &bAny).empty());
    EXPECT_FALSE(bAny);

    CTextFile missing(dir / "missing.txt");
    CStringArray aLines{"old"};
    // A missing file also returns false, clears the array and sets an error text.
    EXPECT_FALSE(missing.ReadLines(aLines));
    EXPECT_TRUE(aLines.empty());
    EXPECT_FALSE(missing.m_strError.empty());

    ASSERT_TRUE(WriteFileAtomic(f, "a  \t\r\nb\n  \n"));
    CTextFile trimmed(f);
    EXPECT_TRUE(trimmed.ReadLinesTrim(aLines));
    // Trailing spaces, tabs and the CR are stripped. A line of only spaces becomes "" and is kept
    // rather than dropped.
    EXPECT_EQ(aLines, (CStringArray{"a", "b", ""}));
}

TEST(TextFile, WritesUtf8WithCrLfAndOptionalMark)
{
    const fs::path dir = tvtest::MakeTempDir("text");
    std::string data;
    // The second argument asks for a UTF-8 mark at the start of the file.
    CTextFile withMark(dir / "bom.txt", true);
    ASSERT_TRUE(withMark.WriteLines({}));
    ASSERT_TRUE(ReadFileBytes(dir / "bom.txt", data));
    // Writing no lines still writes the three-byte mark and nothing else.
    EXPECT_EQ(data, "\xEF\xBB\xBF");

    CTextFile plain(dir / "plain.txt");
    const CStringArray aLines = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "", "end"};
    ASSERT_TRUE(plain.WriteLines(aLines));
    ASSERT_TRUE(ReadFileBytes(dir / "plain.txt", data));
    // Every line, the last and the empty one included, ends in CRLF.
    EXPECT_EQ(data, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\r\nend\r\n");
    CStringArray aBack;
    EXPECT_TRUE(plain.ReadLines(aBack));
    EXPECT_EQ(aBack, aLines);

    // A file that cannot be created is a failure, not a silent success.
    CTextFile bad(dir / "no" / "such" / "folder.txt");
    EXPECT_FALSE(bad.WriteLines(aLines));
    EXPECT_FALSE(bad.m_strError.empty());
}
