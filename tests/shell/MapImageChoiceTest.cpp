// The day-map choice: the built-in maps (crossed "Maps In Minutes" values),
// buttons of maps that are not installed, and the custom file that is checked
// before it replaces the map shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/MessageTarget.h"
#include "core/Options.h"
#include "platform/gfx/Bitmap.h"
#include "shell/MapImageChoice.h"
#include "shell/ViewCommands.h"
#include "support/TestSupport.h"
#include "tests/shell/ViewCommandsTestHost.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& strData)
{
    // Creates or truncates the file in binary mode; a failed open is not checked here.
    std::ofstream out(path, std::ios::binary);
    out << strData;
}

std::string SmallPng()
{
    // An 8 x 4 opaque bitmap encoded as PNG: a real image that the custom-file check accepts.
    gfx::CBitmap bitmap = gfx::CBitmap::Create(8, 4);
    bitmap.Fill(0xFF336699);
    return gfx::EncodePng(bitmap);
}

// The frame target routes posted option changes into m_frame, where Take() checks them. m_host is
// declared before m_commands, so it exists when m_commands is built on it.
class MapImageChoiceTest : public ::testing::Test {
protected:
    void SetUp() override { COptions::SetFrameTarget(&m_frame); }
    void TearDown() override { COptions::SetFrameTarget(nullptr); }

    CQueuedMessageTarget m_frame;
    CRecordingHost m_host;
    CViewCommands m_commands{m_host};
};

TEST_F(MapImageChoiceTest, BuiltInValuesAndImages)
{
    // "Map 1" of Maps In Minutes is 18 (resource 414), "Map 2" 17 (resource 363).
    ASSERT_NE(FindDayMapById(413), nullptr);
    // FindDayMapById looks an entry up by its command id, FindDayMapByValue by its stored option
    // value.
    EXPECT_EQ(FindDayMapById(413)->nValue, 18);
    EXPECT_EQ(FindDayMapById(413)->nResource, 414u);
    EXPECT_EQ(FindDayMapById(412)->nValue, 17);
    EXPECT_EQ(FindDayMapById(412)->nResource, 363u);
    EXPECT_STREQ(FindDayMapByValue(21)->pszFile, "Detailed_Physical_Green.jpg");
    EXPECT_STREQ(FindDayMapByValue(3)->pszFile, "Night-Lights-Defaults.jpg");
    // The low-resolution defaults have no button.
    for (int v : {0, 1, 2}) {
        ASSERT_NE(FindDayMapByValue(v), nullptr);
        // An nId of 0 means no button, so looking up id 0 must not find these entries.
        EXPECT_EQ(FindDayMapByValue(v)->nId, 0);
    }
    EXPECT_EQ(FindDayMapById(0), nullptr);
}

TEST_F(MapImageChoiceTest, AMapThatIsNotInstalledIsDisabledAndSaysWhy)
{
    const std::filesystem::path dir = tvtest::MakeTempDir();
    WriteFile(dir / "NASA Blue Marble.jpg", "x");
    // A file counts as installed when it exists in dir under its name; an embedded map counts
    // without any file.
    EXPECT_TRUE(IsDayMapInstalled(*FindDayMapById(341), dir));
    EXPECT_FALSE(IsDayMapInstalled(*FindDayMapById(340), dir));
    EXPECT_TRUE(IsDayMapInstalled(*FindDayMapById(413), dir)); // embedded

    // The commands ask the host which files are installed; the temporary directory plays no part
    // here.
    m_host.m_setInstalled = {"NASA Blue Marble.jpg"};
    // 9 marks the value, so a refused Execute can be seen to leave it alone.
    m_host.m_options.m_map.nDefault = 9;
    EXPECT_TRUE(m_commands.IsEnabled(341));
    EXPECT_TRUE(m_commands.IsEnabled(413));
    EXPECT_FALSE(m_commands.IsEnabled(340));
    EXPECT_NE(m_commands.GetUnavailableText(340).find("NASA Albedo.jpg"), std::string::npos);
    EXPECT_EQ(m_commands.GetUnavailableText(341), "");
    // A disabled command is refused: Execute returns false and neither the options nor the host
    // change.
    EXPECT_FALSE(m_commands.Execute(340));
    EXPECT_EQ(m_host.m_options.m_map.nDefault, 9);
    EXPECT_TRUE(m_host.NothingElseHappened());
}

TEST_F(MapImageChoiceTest, ChoosingABuiltInMapKeepsTheCustomFileName)
{
    m_host.m_bAllMapsInstalled = true;
    m_host.m_options.m_map.bCustom = true;
    m_host.m_options.m_map.strFilename = "/somewhere/my map.png";
    ASSERT_TRUE(m_commands.Execute(328));
    EXPECT_FALSE(m_host.m_options.m_map.bCustom);
    // The built-in choice clears bCustom but keeps strFilename, so the custom file is still
    // stored.
    EXPECT_EQ(m_host.m_options.m_map.nDefault, 4);
    EXPECT_EQ(m_host.m_options.m_map.strFilename, "/somewhere/my map.png");
    EXPECT_EQ(m_host.m_aFlags, std::vector<EMapFlag>{EMapFlag::Reload});
}

TEST_F(MapImageChoiceTest, CustomFileDialog)
{
    const std::filesystem::path dir = tvtest::MakeTempDir();
    COptions& o = m_host.m_options;
    o.m_map.strFilename = "/old/map.jpg";

    // Cancel changes nothing; the dialog starts at the stored file.
    ASSERT_TRUE(m_commands.Execute(32811));
    EXPECT_EQ(m_host.m_strDialogInitial, "/old/map.jpg");
    EXPECT_TRUE(m_host.NothingElseHappened());

    // A file that cannot be read as an image leaves the map and says why.
    struct SBad {
        std::filesystem::path path;
        const char* pszWhy;
    };
    WriteFile(dir / "notes.jpg", "not an image at all");
    // The empty reason for notes.jpg matches any text, so for it only the path in the message is
    // checked.
    const SBad aBad[] = {
        {dir / "missing.jpg", "does not exist"},
        {dir, "not a file"},
        {dir / "notes.jpg", ""},
    };
    for (const SBad& bad : aBad) {
        m_host.m_astrErrors.clear();
        m_host.m_strChosenFile = bad.path.string();
        ASSERT_TRUE(m_commands.Execute(32811));
        // Each bad file gives exactly one error message.
        ASSERT_EQ(m_host.m_astrErrors.size(), 1u) << bad.path;
        EXPECT_NE(m_host.m_astrErrors[0].find(bad.path.string()), std::string::npos);
        EXPECT_NE(m_host.m_astrErrors[0].find(bad.pszWhy), std::string::npos) << m_host.m_astrErrors[0];
        EXPECT_FALSE(o.m_map.bCustom);
        EXPECT_EQ(o.m_map.strFilename, "/old/map.jpg");
        EXPECT_TRUE(m_host.m_aFlags.empty());
        // Nothing is posted to the frame, so the options are not marked changed.
        EXPECT_FALSE(m_frame.Take().has_value());
    }

    // A good image is taken: custom on, the protocol, a reload.
    m_host.m_astrErrors.clear();
    // An upper-case extension must be accepted.
    WriteFile(dir / "World.PNG", SmallPng());
    m_host.m_strChosenFile = (dir / "World.PNG").string();
    ASSERT_TRUE(m_commands.Execute(32811));
    EXPECT_TRUE(m_host.m_astrErrors.empty());
    EXPECT_TRUE(o.m_map.bCustom);
    EXPECT_EQ(o.m_map.strFilename, (dir / "World.PNG").string());
    EXPECT_EQ(m_host.m_aFlags, std::vector<EMapFlag>{EMapFlag::Reload});
    // Taking the file posts an option change to the frame.
    EXPECT_TRUE(m_frame.Take().has_value());
}

TEST_F(MapImageChoiceTest, FileFiltersMatchBothCases)
{
    ASSERT_EQ(MapFileFilters().size(), 4u);
    for (const SMapFileFilter& filter : MapFileFilters()) {
        const std::string str = filter.pszPatterns;
        for (const char* pszLower : {"*.jpg", "*.png", "*.tif"}) {
            std::string strUpper = pszLower;
            for (char& ch : strUpper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // Compares the two presences, so each pattern is in a filter in both cases or in
            // neither.
            EXPECT_EQ(str.find(pszLower) != std::string::npos, str.find(strUpper) != std::string::npos) << str;
        }
    }
    // rfind at position 0 returning 0 checks that the wildcard starts with this text.
    EXPECT_EQ(MapFileWildcard().rfind("Image File (*.JPG, *.PNG, *.TIF)|", 0), 0u);
    EXPECT_NE(MapFileWildcard().find("|TIF Image (*.TIF)|"), std::string::npos);
}

} // namespace
