/*
 * Tests the per-user folders. The getters follow XDG variables set in the environment, Init
 * creates the private folders, and the Resolve functions choose fallbacks from explicit inputs.
 * MakePrivateFolder creates a folder and strips its group and other permissions. Version
 * information is checked as well: a build number from a compiler-style date, and values read from
 * the running executable or from another file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppFolders.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(AppFolders, FollowTheXdgFolders)
{
    EXPECT_EQ(CAppFolders::GetDataFolder(), fs::path(std::getenv("XDG_DATA_HOME")) / "Terravane");
    EXPECT_EQ(CAppFolders::GetConfigFolder(), fs::path(std::getenv("XDG_CONFIG_HOME")) / "Terravane");
    EXPECT_EQ(CAppFolders::GetPicturesFolder(), fs::path(std::getenv("XDG_PICTURES_DIR")));
    EXPECT_EQ(CAppFolders::GetTempFolder(),
              fs::path(std::getenv("TMPDIR")) / ("terravane-" + std::to_string(getuid())));
    // Init must create the data, config and temp folders with mode 0700, owner-only access.
    EXPECT_TRUE(CAppFolders::Init());
    for (const fs::path& dir :
         {CAppFolders::GetDataFolder(), CAppFolders::GetConfigFolder(), CAppFolders::GetTempFolder()}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    // The program folder is the folder of the running executable.
    EXPECT_TRUE(fs::exists(CAppFolders::GetProgramFolder() / CAppFolders::GetExePath().filename()));
}

TEST(AppFolders, Defaults)
{
    EXPECT_EQ(CAppFolders::ResolveDataFolder(nullptr, "/home/ann"), "/home/ann/.local/share/Terravane");
    // A relative XDG value is ignored and the default under the home folder is used.
    EXPECT_EQ(CAppFolders::ResolveDataFolder("relative", "/home/ann"), "/home/ann/.local/share/Terravane");
    EXPECT_EQ(CAppFolders::ResolveConfigFolder(nullptr, "/home/ann"), "/home/ann/.config/Terravane");
    EXPECT_EQ(CAppFolders::ResolveTempFolder(nullptr, 1000), "/tmp/terravane-1000");
    EXPECT_EQ(CAppFolders::ResolveTempFolder("/var/tmp", 7), "/var/tmp/terravane-7");

    const fs::path home = tvtest::MakeTempDir("home");
    EXPECT_EQ(CAppFolders::ResolvePicturesFolder(nullptr, nullptr, home.c_str()), home / "Pictures");
    fs::create_directories(home / ".config");
    // The user-dirs.dirs entry overrides the default Pictures folder, with $HOME expanded to the
    // given home folder; the comment line is skipped.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(CAppFolders::ResolvePicturesFolder(nullptr, nullptr, home.c_str()), home / "Bilder");
}

TEST(AppFolders, PrivateFolderIsCheckedAndTightened)
{
    const fs::path dir = tvtest::MakeTempDir("priv") / "a" / "b";
    std::string strError;
    // The intermediate folders a and b are created too.
    ASSERT_TRUE(CAppFolders::MakePrivateFolder(dir, &strError)) << strError;
    // The group's and the others' bits go, the owner's stay as the owner
    // set them (a folder made read-only stays read-only).
    const struct {
        mode_t nBefore, nAfter;
    } modes[] = {{0777, 0700}, {0555, 0500}, {0750, 0700}, {0700, 0700}, {0500, 0500}, {01775, 01700}};
    for (const auto& m : modes) {
        ::chmod(dir.c_str(), m.nBefore);
        ASSERT_TRUE(CAppFolders::MakePrivateFolder(dir, &strError)) << strError;
        struct stat st {};
        ::stat(dir.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, m.nAfter) << std::oct << m.nBefore;
    }
    ::chmod(dir.c_str(), 0700);
    // A symbolic link in place of the folder is refused.
    const fs::path link = dir.parent_path() / "link";
    fs::create_directory_symlink(dir, link);
    // A symbolic link is refused even though it points to a valid private folder.
    EXPECT_FALSE(CAppFolders::MakePrivateFolder(link, &strError));
    // So is a file.
    std::ofstream(dir.parent_path() / "file") << "x";
    EXPECT_FALSE(CAppFolders::MakePrivateFolder(dir.parent_path() / "file", &strError));
}

TEST(VersionInfo, BuildNumberFromTheBuildDate)
{
    EXPECT_EQ(CVersionInfo::BuildNumberFromDate("May 22 2026"), 6142u);
    // The day field may be space-padded. Consecutive days differ by one, so days 1 and 02 of the
    // same month give 4 and 5.
    EXPECT_EQ(CVersionInfo::BuildNumberFromDate("Aug  1 2009"), 4u);
    EXPECT_EQ(CVersionInfo::BuildNumberFromDate("Aug 02 2009"), 5u);
    // An unknown month name or empty text yields 0.
    EXPECT_EQ(CVersionInfo::BuildNumberFromDate("Mai 22 2026"), 0u);
    EXPECT_EQ(CVersionInfo::BuildNumberFromDate(""), 0u);

    CVersionInfo own;
    EXPECT_GT(own.m_nBuild, 6000u);
    EXPECT_EQ(own.m_nBuild, GetBuildNumber());
    EXPECT_EQ(own.m_strVersion, "Version 1.6.0 build " + std::to_string(own.m_nBuild));
    EXPECT_EQ(own.GetValue("ProductName"), "Terravane");
    EXPECT_EQ(own.GetValue("ProductVersion"), "1.6.0");
    EXPECT_EQ(own.GetValue("Nothing"), "");
    EXPECT_STREQ(GetProgramVersion(), "1.6.2");

    // A file without this version data yields an empty version string and empty values.
    CVersionInfo other("/bin/sh");
    EXPECT_TRUE(other.m_strVersion.empty());
    EXPECT_EQ(other.GetValue("ProductVersion"), "");
}
