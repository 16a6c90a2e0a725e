// The help PDF maker: how a help text is read into blocks, that it writes a
// PDF of A4 pages carrying its source's hash, and that every PDF shipped in
// data/ was made from the help text as it is now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"
#include "tools/helppdf/HelpPdf.h"

namespace fs = std::filesystem;
using helppdf::EBlock;

namespace {

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, which then
// fails the callers' "%PDF-" prefix checks.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts overlapping hits, since each search resumes one past the previous hit: "aaa" holds "aa"
// twice.
size_t CountOf(const std::string& str, const std::string& strPart)
{
    size_t n = 0;
    for (size_t i = str.find(strPart); i != std::string::npos; i = str.find(strPart, i + 1))
        ++n;
    return n;
}

} // namespace

TEST(HelpPdf, ReadsTitleHeadingsParagraphsBulletsAndNotes)
{
    const std::string strSource = "# The Title\n"
                                  "\n"
                                  "First line\n"
                                  "second line.\n"
                                  "## A <Heading> & more\n"
                                  "- one *bold* item\n"
                                  "  continued\n"
                                  "- two `Stations.xml`\n"
                                  "> a note\n"
                                  "that goes on\n"
                                  "\n"
                                  "Last.";
    // Seven blocks: the title, the two joined paragraph lines, the heading, two bullets (the
    // indented "continued" joins the first), the note with its unprefixed second line, and
    // "Last.".
    const auto aBlocks = helppdf::ParseHelpText(strSource);
    ASSERT_EQ(aBlocks.size(), 7u);
    EXPECT_EQ(aBlocks[0].eKind, EBlock::Title);
    EXPECT_EQ(aBlocks[0].strPlain, "The Title");
    EXPECT_EQ(aBlocks[1].eKind, EBlock::Paragraph);
    EXPECT_EQ(aBlocks[1].strText, "First line second line.");
    EXPECT_EQ(aBlocks[2].eKind, EBlock::Heading);
    // The heading's angle brackets and ampersand come out as markup escapes.
    EXPECT_EQ(aBlocks[2].strText, "A &lt;Heading&gt; &amp; more");
    EXPECT_EQ(aBlocks[3].eKind, EBlock::Bullet);
    EXPECT_EQ(aBlocks[3].strText, "one <b>bold</b> item continued");
    EXPECT_EQ(aBlocks[4].eKind, EBlock::Bullet);
    EXPECT_EQ(aBlocks[4].strText, "two <span font_family=\"DejaVu Sans Mono\">Stations.xml</span>");
    EXPECT_EQ(aBlocks[5].eKind, EBlock::Note);
    EXPECT_EQ(aBlocks[5].strText, "a note that goes on");
    EXPECT_EQ(aBlocks[6].eKind, EBlock::Paragraph);
}

TEST(HelpPdf, WritesAPdfWithOnePagePerPageOfTextAndItsSourceHash)
{
    const fs::path dir = tvtest::MakeTempDir("pdf");
    std::string strSource = "# Long\n\n";
    // 120 bullets, each a full line, overflow a single A4 page.
    for (int i = 0; i < 120; ++i)
        strSource += "- Item " + std::to_string(i) + " with a few words so that the lines fill the page.\n";
    std::string strError;
    const int nPages = helppdf::WriteHelpPdf(strSource, (dir / "long.pdf").string(), &strError);
    EXPECT_GE(nPages, 2) << strError;
    const std::string strPdf = ReadAll(dir / "long.pdf");
    EXPECT_EQ(strPdf.rfind("%PDF-", 0), 0u);
    // Page objects are matched only when "/Type /Page" is followed by a newline or a space, so
    // "/Type /Pages" is not counted.
    EXPECT_EQ(CountOf(strPdf, "/Type /Page\n") + CountOf(strPdf, "/Type /Page "), static_cast<size_t>(nPages));
    EXPECT_NE(strPdf.find(helppdf::SourceKeyword(strSource)), std::string::npos);

    // The same source gives the same bytes.
    ASSERT_EQ(helppdf::WriteHelpPdf(strSource, (dir / "again.pdf").string(), &strError), nPages);
    // The metadata is set from fixed values, so a second run from the same source must give
    // identical bytes.
    EXPECT_EQ(ReadAll(dir / "again.pdf"), strPdf);

    // A folder that does not exist is an error, not a crash.
    EXPECT_EQ(helppdf::WriteHelpPdf(strSource, (dir / "none" / "x.pdf").string(), &strError), 0);
    EXPECT_FALSE(strError.empty());
}

TEST(HelpPdf, EveryShippedHelpPdfMatchesItsText)
{
    // The root of the source tree comes from the environment.
    const fs::path source = std::getenv("TV_SOURCE_DIR");
    int nTexts = 0;
    for (const auto& entry : fs::directory_iterator(source / "tools" / "help")) {
        if (entry.path().extension() != ".txt") continue;
        ++nTexts;
        // Each tools/help/<name>.txt pairs with data/<name>.pdf.
        const fs::path pdf = source / "data" / (entry.path().stem().string() + ".pdf");
        const std::string strPdf = ReadAll(pdf);
        ASSERT_EQ(strPdf.rfind("%PDF-", 0), 0u) << pdf << " is missing";
        EXPECT_NE(strPdf.find(helppdf::SourceKeyword(ReadAll(entry.path()))), std::string::npos)
            << pdf << " is older than its text: cmake --build build --target help_pdfs";
    }
    // Guards against an empty or renamed help folder letting the loop pass without checking
    // anything.
    EXPECT_GE(nTexts, 1);
}
