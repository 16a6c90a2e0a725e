// Report lists without a window: the row store, its sort, the aligned text
// export and the cell colours of banded and highlighted rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AtomicFile.h"
#include "core/ControlRules.h"
#include "core/ListRows.h"
#include "core/ListText.h"
#include "core/TextFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Adds each initializer row in turn, so row numbers follow the order given.
CListRows Rows(std::initializer_list<std::vector<std::string>> aRows)
{
    CListRows rows;
    for (const auto& astr : aRows)
        rows.AddRow(astr);
    return rows;
}

// Each column's display order is its position in the header list.
std::vector<SListTextColumn> LeftColumns(std::initializer_list<const char*> aHeaders)
{
    std::vector<SListTextColumn> a;
    for (const char* psz : aHeaders)
        a.push_back({psz, EListAlign::Left, static_cast<int>(a.size())});
    return a;
}

} // namespace

TEST(ListText, TwoLeftColumnsPadTheFirstAndNotTheLast)
{
    // Each column is as wide as its longest text, and columns are joined by two blanks. The dash
    // line spans the full width, and the last column is not padded.
    const CStringArray aLines =
        FormatListTextLines(LeftColumns({"Name", "NORAD"}), Rows({{"ISS", "25544"}, {"AO-7", "7530"}}), false);
    EXPECT_EQ(aLines, (CStringArray{"Name  NORAD", "-----------", "ISS   25544", "AO-7  7530"}));
}

TEST(ListText, CheckMarksPrefixTheFirstColumnAndCountInItsWidth)
{
    CListRows rows = Rows({{"ISS", "25544"}, {"AO-7", "7530"}});
    rows.SetCheck(0, true);
    // With check marks on, each first cell starts with [X] or [_] and a blank, so the first column
    // grows from 4 to 8, then two blanks follow.
    const CStringArray aLines = FormatListTextLines(LeftColumns({"Name", "NORAD"}), rows, true);
    EXPECT_EQ(aLines, (CStringArray{"Name      NORAD", "---------------", "[X] ISS   25544", "[_] AO-7  7530"}));
}

TEST(ListText, EmptyLastColumnLeavesNoTrailingBlanks)
{
    // The dialogs end their lists with an empty column.
    const CStringArray aLines =
        FormatListTextLines(LeftColumns({"Name", "NORAD", ""}), Rows({{"ISS", "25544", ""}}), false);
    // An empty last column adds no separator or blanks to any line and does not lengthen the dash
    // line.
    EXPECT_EQ(aLines, (CStringArray{"Name  NORAD", "-----------", "ISS   25544"}));
}

TEST(ListText, AlignmentsAndPadding)
{
    struct {
        const char* pszText;
        std::size_t nWidth;
        EListAlign eAlign;
        bool bLast;
        const char* pszExpected;
    } const aCases[] = {
        {"ab", 5, EListAlign::Left, false, "ab   "},
        {"ab", 5, EListAlign::Left, true, "ab"},
        {"ab", 5, EListAlign::Right, false, "   ab"},
        {"ab", 5, EListAlign::Right, true, "   ab"},
        {"ab", 6, EListAlign::Centre, false, "  ab  "},
        {"ab", 5, EListAlign::Centre, false, "  ab "}, // "  ab  " cut to five from the left
        {"abc", 4, EListAlign::Centre, false, " abc"},
        {"abc", 3, EListAlign::Centre, true, "abc"},
        {"\xC3\xA9t\xC3\xA9", 5, EListAlign::Right, false, "  \xC3\xA9t\xC3\xA9"}, // characters, not bytes
    };
    // Widths count UTF-8 characters, not bytes. Centring puts the odd blank on the left (one blank
    // before abc in width 4). bLast drops the trailing padding of left-aligned text, while
    // right-aligned text keeps its leading blanks.
    for (const auto& c : aCases)
        EXPECT_EQ(PadListText(c.pszText, c.nWidth, c.eAlign, c.bLast), c.pszExpected)
            << c.pszText << " in " << c.nWidth;
}

TEST(ListText, MixedAlignmentsInOneTable)
{
    std::vector<SListTextColumn> aColumns = {
        {"Title", EListAlign::Left, 0}, {"Degrees", EListAlign::Right, 1}, {"Loc", EListAlign::Centre, 2}};
    const CStringArray aLines =
        FormatListTextLines(aColumns, Rows({{"Home", "45", "JO01"}, {"Far away", "270", "A"}}), false);
    // Widths 8, 7 and 4 plus two separators of two blanks give 23 dashes. Loc centred in 4 gets
    // one leading blank and A gets two, and the last column's trailing blanks are dropped.
    EXPECT_EQ(aLines, (CStringArray{"Title" + std::string(5, ' ') + "Degrees   Loc", std::string(23, '-'),
                                    "Home" + std::string(11, ' ') + "45  JO01", "Far away      270    A"}));
}

TEST(ListText, LineOfBlanksOnlyStaysAsItIs)
{
    // Empty texts in a padded first column give a line of blanks.
    const CStringArray aLines = FormatListTextLines(LeftColumns({"", "N"}), Rows({{"", ""}, {"long", "1"}}), false);
    // The first row is the four blanks of the padded first column plus the two-blank separator,
    // and its empty last cell adds nothing, so the line is six blanks.
    ASSERT_EQ(aLines.size(), 4U);
    EXPECT_EQ(aLines[0], "      N");
    EXPECT_EQ(aLines[1], "-------");
    EXPECT_EQ(aLines[2], std::string(6, ' ')); // only blanks: kept
    EXPECT_EQ(aLines[3], "long  1");
}

TEST(ListText, ColumnsInDisplayOrderAndLongHeadersCut)
{
    // Columns are written by their order field, not their position in the vector. A header over
    // 255 characters is cut to 255, which also sets that column's width.
    std::vector<SListTextColumn> aColumns = {{"B", EListAlign::Left, 1}, {std::string(300, 'h'), EListAlign::Left, 0}};
    const CStringArray aLines = FormatListTextLines(aColumns, Rows({{"a0", "b0"}}), false);
    EXPECT_EQ(aLines[0], "B   " + std::string(255, 'h'));
    EXPECT_EQ(aLines[2], "b0  a0");
}

TEST(ListText, AlignFromHeaderFormat)
{
    // Only 1 and 2 pick Right and Centre; any other value tried falls back to Left, as 3 shows.
    EXPECT_EQ(ListAlignFromFormat(0), EListAlign::Left);
    EXPECT_EQ(ListAlignFromFormat(1), EListAlign::Right);
    EXPECT_EQ(ListAlignFromFormat(2), EListAlign::Centre);
    EXPECT_EQ(ListAlignFromFormat(3), EListAlign::Left);
}

TEST(ListText, WritesCrLfLinesAndReportsAFolderThatCannotBeWritten)
{
    const fs::path dir = tvtest::MakeTempDir("listtext");
    const CStringArray aLines{"Name  NORAD", "-----------", "ISS   25544"};
    // Each line is written with a CR LF ending, the last line included.
    ASSERT_TRUE(WriteListTextFile(dir / "Sats.txt", aLines));
    std::string data;
    ASSERT_TRUE(ReadFileBytes(dir / "Sats.txt", data));
    EXPECT_EQ(data, "Name  NORAD\r\n-----------\r\nISS   25544\r\n");

    std::string strError;
    // A path through folders that don't exist fails and fills the optional error text.
    EXPECT_FALSE(WriteListTextFile(dir / "no" / "such" / "folder" / "x.txt", aLines, &strError));
    EXPECT_FALSE(strError.empty());
}

TEST(ListRows, InsertSetAndReadBack)
{
    CListRows rows;
    // An index past the end is clamped, so the first insert appends at row 0. The third argument
    // is the row's item data, which FindItemData searches later.
    EXPECT_EQ(rows.InsertItem(5, "b", 2), 0); // clamped: appends
    EXPECT_EQ(rows.InsertItem(0, "a", 1), 0);
    // Writing past a row's end grows it and leaves the skipped cells empty. Rows out of range read
    // as empty text and reject writes.
    EXPECT_TRUE(rows.SetItemText(0, 2, "a2")); // grows the row
    EXPECT_EQ(rows.GetItemText(0, 1), "");
    EXPECT_EQ(rows.GetItemText(0, 2), "a2");
    EXPECT_EQ(rows.GetItemText(1, 0), "b");
    EXPECT_EQ(rows.GetItemText(7, 0), "");
    EXPECT_FALSE(rows.SetItemText(-1, 0, "x"));
    EXPECT_EQ(rows.FindItemData(2), 1);
    EXPECT_EQ(rows.FindItemData(9), -1);
    EXPECT_TRUE(rows.SetCheck(1, true));
    EXPECT_TRUE(rows.GetCheck(1));
    EXPECT_FALSE(rows.GetCheck(3));
    // Deleting row 0 moves the b row up, and its item data is 2.
    EXPECT_TRUE(rows.DeleteItem(0));
    EXPECT_FALSE(rows.DeleteItem(4));
    EXPECT_EQ(rows.GetCount(), 1);
    EXPECT_EQ(rows.GetItemData(0), 2);
}

TEST(ListRows, SortIsStableBothWaysAndReturnsThePermutation)
{
    CListRows rows = Rows({{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}});
    const auto byFirst = [](const SListRow& a, const SListRow& b) { return a.astrCells[0].compare(b.astrCells[0]); };
    // The result gives, for each new position, the old row index: the a rows (old 1 and 3) come
    // first in their original order, then old 0 and 2.
    EXPECT_EQ(rows.Sort(byFirst, true), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(rows.GetItemText(0, 1), "2");
    EXPECT_EQ(rows.GetItemText(1, 1), "4");
    EXPECT_EQ(rows.GetItemText(2, 1), "1");
    // Descending order keeps equal rows in their prior order instead of reversing them, so the b
    // rows come first as 1, then 3.
    rows.Sort(byFirst, false); // reversed comparison: equal rows keep their order
    EXPECT_EQ(rows.GetItemText(0, 1), "1");
    EXPECT_EQ(rows.GetItemText(1, 1), "3");
    EXPECT_EQ(rows.GetItemText(2, 1), "2");
    // "All equal" leaves the order alone.
    EXPECT_EQ(rows.Sort([](const SListRow&, const SListRow&) { return 0; }, false), (std::vector<int>{0, 1, 2, 3}));
    // InvertPermutation maps each old index to its new position: 2 went to 0, 0 to 1 and 1 to 2,
    // giving {1, 2, 0}.
    EXPECT_EQ(InvertPermutation({2, 0, 1}), (std::vector<int>{1, 2, 0}));
}

TEST(ListCellColours, BandsOfTwoAndTheHighlightWins)
{
    const COLORREF crBack = 0xFFFFFF;
    SListCellStyle style;
    style.nBandRows = 2;
    // With nBandRows 2, rows alternate in blocks of two. When row / 2 is odd the row is shaded, so
    // rows 2, 3 and 6 take the band colour.
    const COLORREF aExpected[] = {crBack, crBack, kListBandShade, kListBandShade, crBack, crBack, kListBandShade};
    for (int nRow = 0; nRow < 7; ++nRow)
        EXPECT_EQ(ListCellBackColour(nRow, style, crBack), aExpected[nRow]) << "row " << nRow;
    EXPECT_EQ(kListBandShade, MakeColorRef(247, 247, 244));

    style.nHighlightRow = 3;
    style.crHighlightBack = 0x0000FF;
    style.crHighlightText = 0x00FF00;
    // A highlighted row takes both highlight colours in place of any band, and other rows keep the
    // colour passed in.
    EXPECT_EQ(ListCellBackColour(3, style, crBack), 0x0000FFU);
    EXPECT_EQ(ListCellTextColour(3, style, 0), 0x00FF00U);
    EXPECT_EQ(ListCellTextColour(2, style, 0x123456), 0x123456U);

    style = {}; // no bands: every row the list's own background
    EXPECT_EQ(ListCellBackColour(3, style, crBack), crBack);
    // With bands of three, row 5 falls in block 5 / 3 = 1, which is odd, so it is shaded.
    style.nBandRows = 3; // rows 3, 4, 5 shaded
    EXPECT_EQ(ListCellBackColour(2, style, crBack), crBack);
    EXPECT_EQ(ListCellBackColour(5, style, crBack), kListBandShade);
}
