// The aurora workbook read back as a spreadsheet program would: the .xlsx
// opened with minizip, the cells read with pugixml.
#include <gtest/gtest.h>

#include <unzip.h>

#include <map>
#include <pugixml.hpp>

#include "feeds/AuroraData.h"
#include "shell/AuroraWorkbook.h"
#include "support/TestSupport.h"
#include "tests/feeds/AuroraFixture.h"

namespace {

// Returns the whole uncompressed entry, read in 64 KiB chunks until the read reports end (0) or an
// error (negative); an error keeps what was read before it. An archive that cannot be opened, or
// an entry that cannot be found or opened, gives an empty string. The archive is opened again on
// each call.
std::string ReadZipEntry(const std::filesystem::path& path, const char* pszName)
{
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return {};
    std::string str;
    if (unzLocateFile(zip, pszName, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0)
            str.append(buf, static_cast<std::size_t>(n));
        // Closed only when it was opened, inside the branch.
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return str;
}

// "A1" style name of a zero-based cell.
std::string CellName(int nRow, int nCol)
{
    std::string strCol;
    // Bijective base 26 with no zero digit. For nCol 27, n starts at 28: (28 - 1) % 26 = 1 gives
    // 'B', then n = 27 / 26 = 1 gives 'A', so row 0 reads "AB1".
    for (int n = nCol + 1; n > 0; n = (n - 1) / 26)
        strCol.insert(strCol.begin(), static_cast<char>('A' + (n - 1) % 26));
    return strCol + std::to_string(nRow + 1);
}

// Loads the shared string table and the first worksheet once, then indexes each cell element by
// its "r" name so Text and Number can look cells up by zero-based row and column.
class CSheet {
public:
    explicit CSheet(const std::filesystem::path& path)
    {
        pugi::xml_document strings;
        const std::string strShared = ReadZipEntry(path, "xl/sharedStrings.xml");
        // A missing or unparsable string table leaves m_aStrings empty, so every string cell then
        // reads "(bad)". Only the direct "t" child of each "si" is taken.
        if (strings.load_buffer(strShared.data(), strShared.size()))
            for (pugi::xml_node si : strings.child("sst").children("si"))
                m_aStrings.push_back(si.child("t").text().get());
        const std::string strSheet = ReadZipEntry(path, "xl/worksheets/sheet1.xml");
        // Reflects only the worksheet's parse; the string table may still be absent.
        m_bLoaded = m_doc.load_buffer(strSheet.data(), strSheet.size());
        for (pugi::xml_node row : m_doc.child("worksheet").child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c"))
                m_cells[c.attribute("r").value()] = c;
    }
    bool Loaded() const { return m_bLoaded; }
    std::string Text(int nRow, int nCol) const
    {
        auto it = m_cells.find(CellName(nRow, nCol));
        // Only shared-string cells (t="s") give text. A missing cell or any other type gives
        // "(none)", and an index past the table gives "(bad)", so a failure shows which case it
        // was.
        if (it == m_cells.end() || std::string(it->second.attribute("t").value()) != "s") return "(none)";
        const std::size_t n = it->second.child("v").text().as_uint();
        return n < m_aStrings.size() ? m_aStrings[n] : "(bad)";
    }
    double Number(int nRow, int nCol) const
    {
        auto it = m_cells.find(CellName(nRow, nCol));
        // -1e9 marks a missing cell. The cell type is not checked, and a cell without "v" reads as
        // 0.
        return it == m_cells.end() ? -1e9 : it->second.child("v").text().as_double();
    }
    const pugi::xml_document& Doc() const { return m_doc; }

private:
    bool m_bLoaded = false;
    pugi::xml_document m_doc;
    std::vector<std::string> m_aStrings;
    std::map<std::string, pugi::xml_node> m_cells;
};

// The fixture's grid with one value set to 42 at longitude index 180, latitude 70, so the check on
// column 6 can tell that column apart from column 186. The EXPECT inside reports to whichever test
// calls this.
CAuroraCopy FixtureCopy()
{
    CAuroraData data;
    EXPECT_TRUE(data.Parse(tvtest::AuroraForecastLines(181, false), nullptr));
    data.m_grid[CAuroraData::Index(180, 70)] = 42; // longitude -180
    CAuroraCopy copy;
    copy.Take(data);
    return copy;
}

TEST(AuroraWorkbookTest, CellsHeadersAndValues)
{
    const auto path = tvtest::MakeTempDir("xlsx") / AuroraWorkbookName(0);
    const CAuroraCopy copy = FixtureCopy();
    std::string strError;
    ASSERT_TRUE(WriteAuroraWorkbook(path, copy, &strError)) << strError;
    const CSheet sheet(path);
    ASSERT_TRUE(sheet.Loaded());
    EXPECT_EQ(sheet.Text(1, 1), "Aurora Data");
    EXPECT_EQ(sheet.Text(2, 1), "Observation time");
    EXPECT_EQ(sheet.Text(2, 2), "2026-12-13T11:55:00Z");
    EXPECT_EQ(sheet.Text(3, 2), "2026-12-13T12:40:00Z");
    EXPECT_EQ(sheet.Text(5, 1), "Aurora - 30 Minute Forecast");
    EXPECT_EQ(sheet.Text(9, 1), "Latest JSON file");
    // Headers: longitudes along row 1 from column 6, latitudes down column 5.
    EXPECT_EQ(sheet.Text(1, 6), "-180\xC2\xB0");
    EXPECT_EQ(sheet.Text(1, 186), "0\xC2\xB0");
    EXPECT_EQ(sheet.Text(1, 365), "179\xC2\xB0");
    EXPECT_EQ(sheet.Text(2, 5), "90\xC2\xB0");
    EXPECT_EQ(sheet.Text(182, 5), "-90\xC2\xB0");
    // Column 186 (0 degrees) holds longitude index 0, column 6 index 180.
    EXPECT_EQ(sheet.Number(92 - 67, 186), tvtest::AuroraFixtureValue(0, 67));
    // Row 2 is 90 degrees, so a latitude sits at row 92 - lat: 70 is row 22 and -60 is row 152;
    // longitude index i (0 to 179) is column 186 + i.
    EXPECT_EQ(sheet.Number(92 - 70, 6), 42);
    EXPECT_EQ(sheet.Number(92 + 60, 186 + 100), tvtest::AuroraFixtureValue(100, -60));
    // The copied -89 row is written as zeros; -90 keeps its values.
    ASSERT_TRUE(copy.bRowCopied);
    for (int nCol : {6, 100, 186, 365}) {
        // Row 181 is latitude -89 and row 182 is -90.
        EXPECT_EQ(sheet.Number(181, nCol), 0) << nCol;
        EXPECT_EQ(sheet.Number(182, nCol), 3) << nCol;
    }
    // Three links and their merged ranges.
    const pugi::xml_node ws = sheet.Doc().child("worksheet");
    EXPECT_EQ(std::distance(ws.child("hyperlinks").children("hyperlink").begin(),
                            ws.child("hyperlinks").children("hyperlink").end()),
              3);
    // The three links are matched by three merged ranges.
    EXPECT_EQ(std::string(ws.child("mergeCells").attribute("count").value()), "3");
}

TEST(AuroraWorkbookTest, NameAndFailures)
{
    // 2025-03-07 14:05:09 local time.
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    // tm_isdst = -1 lets mktime decide daylight saving, so the name shows the local time set
    // above.
    EXPECT_EQ(AuroraWorkbookName(std::mktime(&tm)), "AuroraData 2025-Mar-07 14h05m09.xlsx");
    std::string strError;
    // A folder that does not exist makes the write fail and fills strError.
    EXPECT_FALSE(WriteAuroraWorkbook("/nonexistent-folder/x.xlsx", FixtureCopy(), &strError));
    EXPECT_FALSE(strError.empty());
}

} // namespace
