// Text formats from family lists, and the private font collection.
#include "mapwnd/PrivateFonts.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Gfx.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// Folder of the fonts that ship with the program, read from TV_BIN_DIR; when the variable is unset
// the path is empty, so every path built on it is relative to the working folder.
std::filesystem::path ProgramFonts()
{
    const char* psz = std::getenv("TV_BIN_DIR");
    return psz ? std::filesystem::path(psz) / "Fonts" : std::filesystem::path();
}

class TextFormatTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests and loads the program's fonts into the private collection
    // that the DSEG tests later fetch with GetPrivateFontCollection; a failed load stops the suite
    // with the loader's message.
    static void SetUpTestSuite()
    {
        const auto fonts = ProgramFonts();
        std::string strError;
        ASSERT_TRUE(LoadPrivateFonts(fonts, &strError)) << strError;
    }
};

TEST_F(TextFormatTest, TheFirstFamilyThatReallyExistsWins)
{
    // Each row pairs a comma-separated family list with the family name the created format must
    // report; the empty list must give an empty name rather than a null format.
    const std::string aTable[][2] = {
        {"DejaVu Sans,DejaVu Serif", "DejaVu Sans"},                      // the first accepted name ends the search
        {"Consolas,Lucida console,DejaVu Sans Mono", "DejaVu Sans Mono"}, // missing families are skipped
        {"dejavu sans mono", "dejavu sans mono"},                         // case is ignored
        {"Consolas, DejaVu Sans", "Consolas"},  // names are not trimmed: " DejaVu Sans" is no family
        {"Consolas,DSEG7 Classic", "Consolas"}, // DSEG only from a list that starts with DSEG
        {"", ""},
    };
    for (const auto& row : aTable) {
        // Size and weight must pass through unchanged whichever family is chosen, so each row
        // checks them as well as the name.
        auto p = CreateTextFormat(row[0], 20.f, 500);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetFontFamilyName(), row[1]) << row[0];
        EXPECT_FLOAT_EQ(p->GetFontSize(), 20.f);
        EXPECT_EQ(p->GetFontWeight(), 500);
    }
    // The generic fallback is judged from the list as a whole: a list of monospaced faces gives
    // "monospace", a list of proportional ones "sans-serif".
    EXPECT_STREQ(GenericFamilyFor("Consolas,Lucida console,Courier New"), "monospace");
    EXPECT_STREQ(GenericFamilyFor("Segoe UI,Verdana,Microsoft Sans Serif"), "sans-serif");
}

TEST_F(TextFormatTest, SegmentFontsComeFromThePrivateCollection)
{
    // The collection filled in SetUpTestSuite; when the program folder lacks the DSEG fonts the
    // test is skipped rather than failed.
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
    // When no name of a DSEG list is in the private collection, the first name is still reported
    // and the text falls back to the system fonts, so only a nonzero width is required there.
    EXPECT_EQ(pMissing->GetFontFamilyName(), "DSEG99 Nothing");
    gfx::CTextLayout generic1("1", *pMissing, 1000.f, 5000.f), generic8("8", *pMissing, 1000.f, 5000.f);
    EXPECT_GT(generic8.GetMetrics().width, 0.f);
}

TEST_F(TextFormatTest, CollectionsGetConsecutiveKeysAndCheckTheirFiles)
{
    // A fresh context numbers its own collections, so b, made right after a, must get the next
    // key.
    CFontContext context;
    std::shared_ptr<CFontCollection> a, b;
    // An empty file list still succeeds and yields a collection with no families.
    ASSERT_TRUE(context.CreateFontCollection({}, a));
    EXPECT_TRUE(a->m_astrFamilies.empty());
    const auto fonts = ProgramFonts();
    std::vector<std::filesystem::path> one;
    // The DSEG file is used only if present; without it b is empty too and HasFamily must say
    // false. The lower-case query shows that HasFamily ignores case.
    if (std::filesystem::exists(fonts / "DSEG7Classic-Regular.ttf")) one.push_back(fonts / "DSEG7Classic-Regular.ttf");
    ASSERT_TRUE(context.CreateFontCollection(one, b));
    EXPECT_EQ(b->m_nKey, a->m_nKey + 1);
    EXPECT_EQ(b->m_aPaths, one);
    EXPECT_EQ(b->HasFamily("dseg7 classic"), !one.empty());
    EXPECT_FALSE(a->HasFamily("DSEG7 Classic"));

    // A file that is not a font fails the whole collection: no collection is handed back and the
    // error names the file.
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
    // Clears whatever an earlier run left here, so copy_file does not fail on an existing a.ttf.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(font, dir / "a.ttf");
    std::ofstream(dir / "b.ttf") << "not a font";

    CFontContext context;
    std::shared_ptr<CFontCollection> p;
    std::string strError;
    // One unreadable file among good ones fails the folder collection as a whole, and the message
    // names that file.
    EXPECT_FALSE(context.CreateFolderCollection(dir, {dir / "a.ttf", dir / "b.ttf"}, p, &strError));
    EXPECT_FALSE(p);
    EXPECT_NE(strError.find("b.ttf"), std::string::npos) << strError;

    std::filesystem::remove(dir / "b.ttf");
    for (int nLoad = 0; nLoad < 2; ++nLoad) { // the second one from fontconfig's cache
        // Both rounds use the same context and folder and must report the same single family, the
        // first from reading the file.
        ASSERT_TRUE(context.CreateFolderCollection(dir, {dir / "a.ttf"}, p, &strError)) << strError;
        EXPECT_EQ(p->m_astrFamilies, std::vector<std::string>{"DSEG7 Classic"}) << nLoad;
    }
    std::filesystem::remove_all(dir);
}

// How many fonts of this folder fontconfig has among the application's fonts.
int ApplicationFontsIn(const std::filesystem::path& dir)
{
    // Counts the fonts in the current configuration's application set whose file lies directly in
    // dir; a null set counts as 0.
    const FcFontSet* pSet = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    int n = 0;
    for (int i = 0; pSet && i < pSet->nfont; ++i) {
        FcChar8* s = nullptr;
        // Only patterns that carry a file name are counted, and the parent path is compared
        // exactly, so dir must have the absolute form the fonts were added with.
        if (FcPatternGetString(pSet->fonts[i], FC_FILE, 0, &s) == FcResultMatch &&
            std::filesystem::path(reinterpret_cast<const char*>(s)).parent_path() == dir)
            ++n;
    }
    return n;
}

TEST_F(TextFormatTest, FontsAddedOnAThreadAreThereForEveryFontFunction)
{
    const auto font = ProgramFonts() / "DSEG7Classic-Regular.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "the program folder has no DSEG fonts";
    // Each case a new folder: fontconfig has no cache of it and reads the file.
    const std::pair<const char*, std::function<void()>> aCases[] = {
        {"family check", [] { gfx::FontFamilyExists("DejaVu Sans"); }},
        {"family match", [] { gfx::MatchFontFamily("Missing Family, DejaVu Sans"); }},
        {"family list", [] { gfx::GetFontFamilies(); }},
        {"first layout of a thread",
         [] {
             // The fonts must also be visible from a new thread's first layout, not only on the
             // thread that started the addition.
             std::thread([] {
                 gfx::CTextFormat format("DejaVu Sans", 12.f);
                 gfx::CTextLayout layout("8", format, 100.f, 100.f);
             }).join();
         }},
        {"a synchronous addition", [] { gfx::AddPrivateFontFiles({}, nullptr, nullptr); }},
    };
    // Fixed folders (fontconfig keeps one cache file per folder it added),
    // made anew: their caches are out of date.
    const std::filesystem::path root = std::filesystem::absolute("font-thread-test");
    // Each case gets its own numbered subfolder (root/0, root/1, ...), so no case finds a cache
    // left by another.
    int nCase = 0;
    for (const auto& [pszCase, use] : aCases) {
        const std::filesystem::path dir = root / std::to_string(nCase++);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(font, dir / "a.ttf");
        // The addition is only started here; the call right after must already see the font, which
        // ApplicationFontsIn checks before the addition is finished.
        gfx::StartAddingPrivateFontFiles({dir / "a.ttf"}, dir);
        use();
        EXPECT_EQ(ApplicationFontsIn(dir), 1) << pszCase;
        std::vector<std::string> astrFamilies;
        std::string strError;
        double fMs = -1.0;
        // Finish reports the families added, any error and the time taken; fMs starts at -1 so
        // that a value never written fails the check.
        EXPECT_TRUE(gfx::FinishAddingPrivateFontFiles(&astrFamilies, &strError, &fMs)) << pszCase << strError;
        EXPECT_EQ(astrFamilies, std::vector<std::string>{"DSEG7 Classic"}) << pszCase;
        EXPECT_GE(fMs, 0.0) << pszCase;
    }
    std::filesystem::remove_all(root);
}

TEST_F(TextFormatTest, AStartedLoadAnswersAsAWholeOneAndIsFinishedBeforeTheCollectionIsUsed)
{
    const auto font = ProgramFonts() / "DSEG7Classic-Regular.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "the program folder has no DSEG fonts";
    const std::filesystem::path root = std::filesystem::absolute("font-load-test"), good = root / "good",
                                bad = root / "bad";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(good);
    std::filesystem::create_directories(bad);
    std::filesystem::copy_file(font, good / "a.ttf");
    std::filesystem::copy_file(font, bad / "a.ttf");
    std::ofstream(bad / "b.ttf") << "not a font";
    // The collection loaded at suite setup, kept so that the last case can be compared with its
    // families and the end state checked against it.
    const std::shared_ptr<const CFontCollection> pBefore = GetPrivateFontCollection();
    ASSERT_TRUE(pBefore);
    struct Case {
        std::filesystem::path folder;
        bool bOk;
        std::vector<std::string> astrFamilies; // of the private collection afterwards
        const char* pszError;                  // in the message
    } aCases[] = {
        {good, true, {"DSEG7 Classic"}, ""},
        {bad, false, {"DSEG7 Classic"}, "b.ttf"}, // the collection before is kept
        {good / "missing", true, {}, ""},
        {ProgramFonts(), true, pBefore->m_astrFamilies, ""},
    };
    uint32_t nKey = pBefore->m_nKey;
    for (const Case& c : aCases) {
        // The synchronous path says the same.
        const auto aFiles = c.folder == bad ? std::vector<std::filesystem::path>{bad / "a.ttf", bad / "b.ttf"}
                            : std::filesystem::exists(c.folder / "a.ttf")
                                ? std::vector<std::filesystem::path>{c.folder / "a.ttf"}
                                : std::vector<std::filesystem::path>{};
        std::shared_ptr<CFontCollection> pWhole;
        // The synchronous folder collection is built for every case but the program folder and
        // must succeed or fail just as the started load does.
        if (c.folder != ProgramFonts()) {
            EXPECT_EQ(CFontContext().CreateFolderCollection(c.folder, aFiles, pWhole), c.bOk) << c.folder;
        }
        // The key just before the load: a successful load must replace the collection and so
        // change the key, and a failed one must keep it.
        nKey = GetPrivateFontCollection()->m_nKey;

        // Fetching the collection right after starting a load waits for that load, so the
        // collection returned already holds its outcome.
        StartLoadingPrivateFonts(c.folder);
        const std::shared_ptr<const CFontCollection> p = GetPrivateFontCollection();
        ASSERT_TRUE(p) << c.folder;
        EXPECT_EQ(p->m_nKey == nKey, !c.bOk) << c.folder;
        EXPECT_EQ(p->m_astrFamilies, c.astrFamilies) << c.folder;
        // Finish is called twice and must repeat the same result and message; an empty expected
        // text is found in any message.
        for (int nCall = 0; nCall < 2; ++nCall) { // the same answer again
            std::string strError;
            EXPECT_EQ(FinishLoadingPrivateFonts(&strError), c.bOk) << c.folder;
            EXPECT_NE(strError.find(c.pszError), std::string::npos) << c.folder << ": " << strError;
        }
        // Finishing must not swap the collection again after it was fetched.
        EXPECT_EQ(GetPrivateFontCollection(), p) << c.folder;
    }
    // The last case reloads the program folder, so the private collection ends with the families
    // it had at setup.
    EXPECT_EQ(GetPrivateFontCollection()->m_astrFamilies, pBefore->m_astrFamilies);
    std::filesystem::remove_all(root);
}

} // namespace
