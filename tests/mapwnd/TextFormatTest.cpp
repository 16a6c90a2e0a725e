// Text formats from family lists, and the private font collection.
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Gfx.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

std::filesystem::path ProgramFonts()
{
    const char* psz = std::getenv("TV_BIN_DIR");
    return psz ? std::filesystem::path(psz) / "Fonts" : std::filesystem::path();
}

class TextFormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto fonts = ProgramFonts();
        std::string strError;
        ASSERT_TRUE(LoadPrivateFonts(fonts, &strError)) << strError;
    }
};

TEST_F(TextFormatTest, TheFirstFamilyThatReallyExistsWins)
{
    const std::string aTable[][2] = {
        {"DejaVu Sans,DejaVu Serif", "DejaVu Sans"},                      // the first accepted name ends the search
        {"Consolas,Lucida console,DejaVu Sans Mono", "DejaVu Sans Mono"}, // missing families are skipped
        {"dejavu sans mono", "dejavu sans mono"},                         // case is ignored
        {"Consolas, DejaVu Sans", "Consolas"},  // names are not trimmed: " DejaVu Sans" is no family
        {"Consolas,DSEG7 Classic", "Consolas"}, // DSEG only from a list that starts with DSEG
        {"", ""},
    };
    for (const auto& row : aTable) {
        auto p = CreateTextFormat(row[0], 20.f, 500);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetFontFamilyName(), row[1]) << row[0];
        EXPECT_FLOAT_EQ(p->GetFontSize(), 20.f);
        EXPECT_EQ(p->GetFontWeight(), 500);
    }
    EXPECT_STREQ(GenericFamilyFor("Consolas,Lucida console,Courier New"), "monospace");
    EXPECT_STREQ(GenericFamilyFor("Segoe UI,Verdana,Microsoft Sans Serif"), "sans-serif");
}

TEST_F(TextFormatTest, SegmentFontsComeFromThePrivateCollection)
{
    auto pPrivate = GetPrivateFontCollection();
    ASSERT_TRUE(pPrivate);
    if (!pPrivate->HasFamily("DSEG7 Classic")) GTEST_SKIP() << "the program folder has no DSEG fonts";
    auto p = CreateTextFormat("DSEG7 Classic", 40.f);
    EXPECT_EQ(p->GetFontFamilyName(), "DSEG7 Classic");
    // A DSEG "8" is much wider than the generic face's digits; every DSEG digit is as wide as "8".
    gfx::CTextLayout eight("8", *p, 1000.f, 5000.f), one("1", *p, 1000.f, 5000.f);
    EXPECT_NEAR(eight.GetMetrics().width, one.GetMetrics().width, 0.01f);

    // Nothing accepted in a DSEG list: the first name, from the system fonts.
    auto pMissing = CreateTextFormat("DSEG99 Nothing,DSEG7 Nope", 40.f);
    EXPECT_EQ(pMissing->GetFontFamilyName(), "DSEG99 Nothing");
    gfx::CTextLayout generic1("1", *pMissing, 1000.f, 5000.f), generic8("8", *pMissing, 1000.f, 5000.f);
    EXPECT_GT(generic8.GetMetrics().width, 0.f);
}

TEST_F(TextFormatTest, CollectionsGetConsecutiveKeysAndCheckTheirFiles)
{
    CFontContext context;
    std::shared_ptr<CFontCollection> a, b;
    ASSERT_TRUE(context.CreateFontCollection({}, a));
    EXPECT_TRUE(a->m_astrFamilies.empty());
    const auto fonts = ProgramFonts();
    std::vector<std::filesystem::path> one;
    if (std::filesystem::exists(fonts / "DSEG7Classic-Regular.ttf")) one.push_back(fonts / "DSEG7Classic-Regular.ttf");
    ASSERT_TRUE(context.CreateFontCollection(one, b));
    EXPECT_EQ(b->m_nKey, a->m_nKey + 1);
    EXPECT_EQ(b->m_aPaths, one);
    EXPECT_EQ(b->HasFamily("dseg7 classic"), !one.empty());
    EXPECT_FALSE(a->HasFamily("DSEG7 Classic"));

    const auto dir = tvtest::MakeTempDir("fonts");
    std::ofstream(dir / "bad.ttf") << "not a font";
    std::shared_ptr<CFontCollection> c;
    std::string strError;
    EXPECT_FALSE(context.CreateFontCollection({dir / "bad.ttf"}, c, &strError));
    EXPECT_FALSE(c);
    EXPECT_NE(strError.find("bad.ttf"), std::string::npos);
}

TEST_F(TextFormatTest, AFolderCollectionNamesItsFamiliesAndItsUnreadableFiles)
{
    const auto font = ProgramFonts() / "DSEG7Classic-Regular.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "the program folder has no DSEG fonts";
    // A fixed folder: fontconfig keeps one cache file per folder it added.
    const std::filesystem::path dir = std::filesystem::absolute("font-folder-test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(font, dir / "a.ttf");
    std::ofstream(dir / "b.ttf") << "not a font";

    CFontContext context;
    std::shared_ptr<CFontCollection> p;
    std::string strError;
    EXPECT_FALSE(context.CreateFolderCollection(dir, {dir / "a.ttf", dir / "b.ttf"}, p, &strError));
    EXPECT_FALSE(p);
    EXPECT_NE(strError.find("b.ttf"), std::string::npos) << strError;

    std::filesystem::remove(dir / "b.ttf");
    for (int nLoad = 0; nLoad < 2; ++nLoad) { // the second one from fontconfig's cache
        ASSERT_TRUE(context.CreateFolderCollection(dir, {dir / "a.ttf"}, p, &strError)) << strError;
        EXPECT_EQ(p->m_astrFamilies, std::vector<std::string>{"DSEG7 Classic"}) << nLoad;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
