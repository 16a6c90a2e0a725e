// The update notice (status-file text, version order, which links may reach
// the desktop), the link commands' addresses and the Centre button's label.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/SettingsStore.h"
#include "shell/FrameLinks.h"
#include "shell/UpdateNotice.h"
#include "support/LogLines.h"
#include "support/TestSupport.h"

namespace {

TEST(UpdateNoticeTest, VersionAndLinkAreReadCaseInsensitivelyAndTheLinkKeepsItsCase)
{
    // Clearing the shared log first means the lookups and the back() check below see only lines
    // written by this parse.
    CAppLog::Get().Clear();
    // The text mixes CRLF, a trailing space and a trailing tab. The expectations show that the
    // version is lowered and trimmed while the link keeps its capitals.
    const SUpdateNotice notice = ParseUpdateNotice(
        "Terravane status\r\n@VERSION=1.7.0-Beta \r\n@Link=https://Example.org/Get/Terravane.html\t\n");
    EXPECT_EQ(notice.strVersion, "1.7.0-beta");
    EXPECT_EQ(notice.strLink, "https://Example.org/Get/Terravane.html");
    // The notice is available here because both the version line and the link line were found.
    EXPECT_TRUE(notice.IsAvailable());
    // Each line as it came, then "-".
    EXPECT_TRUE(tvtest::LogHas("Update: Terravane status\r"));
    EXPECT_TRUE(tvtest::LogHas("Update: @VERSION=1.7.0-Beta \r"));
    // A "-" is written after the logged lines, so it is the log's last entry.
    EXPECT_EQ(tvtest::LogTexts().back(), "-");

    // The value is the text after the first "=".
    EXPECT_EQ(ParseUpdateNotice("@link=https://a.org/?x=1").strLink, "https://a.org/?x=1");
    // Without both lines nothing is announced.
    EXPECT_FALSE(ParseUpdateNotice("@version=9.9.9\n").IsAvailable());
    EXPECT_FALSE(ParseUpdateNotice("@link=https://a.org/\n").IsAvailable());
    EXPECT_FALSE(ParseUpdateNotice("").IsAvailable());
    // Lines without the leading "@" are not recognised, so neither value is set.
    EXPECT_FALSE(ParseUpdateNotice("version=2\nlink=https://a.org/").IsAvailable());
}

TEST(UpdateNoticeTest, VersionsCompareByParts)
{
    struct SCase {
        const char* pszNotice;
        bool bNewer;
    };
    // Each case is compared against "1.6.2", and bNewer says whether it must count as newer.
    const SCase aCases[] = {
        {"1.6.10", true}, // not 1.6.1 + 0
        {"1.6.2.1", true},  {"1.6.2", false},   {"1.6", false},
        {"1.6.1", false},   {"1.7", true},      {"2", true},
        {"1.6.2.0", false}, {"1.5.300", false}, // a part past 99
        {"1.6.3rc1", true}, {"abc", false},     {"99999999999999999999.0", true},
    };
    for (const SCase& c : aCases) {
        SUpdateNotice notice;
        notice.strVersion = c.pszNotice;
        notice.strLink = "https://a.org/";
        EXPECT_EQ(IsNewerVersion(notice, "1.6.2"), c.bNewer) << c.pszNotice;
    }
    // A missing trailing part counts as zero, so these two versions are equal.
    EXPECT_EQ(CompareVersions("1.6.2", "1.6.2.0"), 0);
    // Parts compare as numbers: 10 beats 9, although "1.10" sorts below "1.9" as text.
    EXPECT_EQ(CompareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(CompareVersions("0.9", "1"), -1);
    SUpdateNotice noLink;
    noLink.strVersion = "9.0";
    // With no link, IsNewerVersion is false even for a much higher version.
    EXPECT_FALSE(IsNewerVersion(noLink, "1.6.2"));
}

TEST(UpdateNoticeTest, OnlyWebAddressesAreOpened)
{
    // Each address is paired with whether IsWebLink accepts it. Refused: other schemes, plain
    // paths, a scheme with no host, a space, a control byte and a leading dash.
    const std::pair<const char*, bool> aCases[] = {
        {"https://example.org/download", true},
        {"HTTP://example.org", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://a.org/x y", false},
        {"https://a.org/\x01", false},
        {"-https://a.org", false},
        {"", false},
    };
    for (const auto& [psz, bOk] : aCases)
        EXPECT_EQ(IsWebLink(psz), bOk) << psz;
}

TEST(UpdateNoticeTest, LinkAddressesComeFromTheStoreAndOnlyWebAddressesCount)
{
    const std::filesystem::path dir = tvtest::MakeTempDir("links");
    // The store lives in a fresh temporary directory, so no earlier settings leak in.
    CMySettingsStore store(dir / "Options.conf", std::chrono::milliseconds(0));
    store.Write("Donate::URL", std::string("file:///etc/passwd"));
    store.Write("Link.Social", std::string("https://social.example/terravane"));
    CFrameLinkAddresses links;
    // Read fills each link from the store and falls back to defaults.
    links.Read(store);
    // Outside sites have their defaults; the maker's pages none.
    EXPECT_EQ(links.Get(32964), "https://www.heavens-above.com/moon.aspx");
    EXPECT_EQ(links.Get(426), "https://en.wikipedia.org/wiki/Maidenhead_Locator_System");
    // A stored web address replaces the default.
    EXPECT_EQ(links.Get(32926), "https://social.example/terravane");
    EXPECT_EQ(links.Get(360), "");
    // The stored file address is dropped, leaving the entry empty rather than restoring a default.
    EXPECT_EQ(links.Get(32922), "") << "only web addresses";
    // An id with no link at all returns an empty string.
    EXPECT_EQ(links.Get(1), "");
    // For an empty link, the unavailable text names its settings key in quotes, so the user knows
    // which key to fill.
    EXPECT_NE(links.GetUnavailableText(360).find("\"Link.HomePage\""), std::string::npos);
    EXPECT_EQ(links.GetUnavailableText(32964), "");
    // Every missing value is written with its default, for the user to edit.
    std::string str;
    // Read wrote the default back for a key the store lacked, so the key can now be read.
    EXPECT_TRUE(store.Read("Link.JPLHorizons", str));
    EXPECT_EQ(str, "https://ssd.jpl.nasa.gov/horizons/app.html#/");
    EXPECT_TRUE(store.Read("Link.HomePage", str));
    // A link with no default is written as an empty value.
    EXPECT_EQ(str, "");
}

TEST(UpdateNoticeTest, CentreLabelFollowsTheMode)
{
    using E = ECentreMode;
    const auto Lon = CMapCentre::Longitude;
    const std::pair<CMapCentre, const char*> aCases[] = {
        {E::Satellite, "Satellite"},
        {E::Moon, "Moon"},
        {E::Point, "Home"},
        {E::AntiSolar, "Shadow"},
        {E::SubSolar, "Sun"},
        {Lon(-45), "Lon.\xC2\xA0-45\xC2\xB0"},
        {Lon(0), "Lon.\xC2\xA0"
                 "0\xC2\xB0"},
        {Lon(180), "Lon.\xC2\xA0"
                   "180\xC2\xB0"},
    };
    for (const auto& [centre, psz] : aCases)
        EXPECT_EQ(CentreSelectLabel(centre), psz) << psz;
    // Sun and shadow centres get different icons, while two longitude centres share one whatever
    // their sign.
    EXPECT_STRNE(CentreSelectIcon(E::SubSolar), CentreSelectIcon(E::AntiSolar));
    EXPECT_STREQ(CentreSelectIcon(Lon(30)), CentreSelectIcon(Lon(-30)));
}

} // namespace
