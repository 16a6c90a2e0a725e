/*
 * Tests how CAppearanceSettings loads and saves its XML file. When the file is missing, the
 * colours are taken from COptions. A save must reload unchanged, absent attributes must read as
 * zero, and an unreadable file is renamed aside. A style, a Default box and an alpha are also
 * turned into a float colour. Each test works in its own folder from tvtest::MakeTempDir.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/Appearance.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes a minimal file with one Values element whose attributes are passed in raw, so a test can
// leave fields out or give out-of-range values.
fs::path WriteAppearance(const std::string& strValues)
{
    fs::path path = tvtest::MakeTempDir("appearance") / "Appearance_0.xml";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<Root Description=\"Terravane Appearance\">\n\t<Values "
                        << strValues << " />\n</Root>\n";
    return path;
}

} // namespace

TEST(Appearance, WithoutAFileTheColoursComeFromTheOptions)
{
    COptions options;
    options.m_map.nAlphaBack = 99;
    options.m_map.colBack = 0x010203;
    options.m_map.colText = 0x0A0B0C;
    CAppearanceSettings a;
    a.m_nColourText = 1;
    a.m_moon.nAlpha = 5;
    // A missing file returns false but still resets the settings: the alpha comes from nAlphaBack,
    // the back colour from colBack, and both the clock and text colours from colText.
    EXPECT_FALSE(a.LoadFile(tvtest::MakeTempDir("none") / "Appearance_3.xml", options));
    EXPECT_EQ(a.m_nAlpha, 99);
    EXPECT_EQ(a.m_nColourBack, 0x010203U);
    EXPECT_EQ(a.m_nColourClock, 0x0A0B0CU);
    EXPECT_EQ(a.m_nColourText, 0x0A0B0CU);
    for (const CAppearanceLayer* p : {&a.m_aurora, &a.m_moon, &a.m_spaceWx, &a.m_sunrise})
        EXPECT_EQ(*p, (CAppearanceLayer{AppearanceStyleSolid, true, 180}));
    EXPECT_EQ(a.m_clock, (CAppearanceLayer{AppearanceStyle3D, true, 180}));
}

TEST(Appearance, RoundTripAndMissingAttributes)
{
    // Under a German locale, locale-dependent number formatting would put separators into the
    // written numbers, so the exact attribute text below would not match.
    tvtest::ScopedLocale locale("de_DE.UTF-8");
    COptions options;
    CAppearanceSettings a;
    a.m_nAlpha = 200;
    a.m_nColourBack = 0xFFEEDD;
    a.m_nColourClock = 0x00FF00;
    a.m_nColourText = 0x123456;
    a.m_aurora = {AppearanceStyleShadow, false, 17};
    a.m_clock = {AppearanceStyleOutline, true, 255};
    a.m_sunrise.bDefaultAlpha = false;
    fs::path path = tvtest::MakeTempDir("rt") / "Appearance_2.xml";
    ASSERT_TRUE(a.SaveFile(path));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<Root Description=\"Terravane Appearance\" Created=\""), std::string::npos);
    // Colours are written in decimal: 0xFFEEDD is 16772829, 0x123456 is 1193046 and 0x00FF00 is
    // 65280. Booleans are written as 0 or 1, and the text colour comes before the clock colour.
    EXPECT_NE(text.find("m_nAlpha=\"200\" m_nColourBack=\"16772829\" m_nColourText=\"1193046\" "
                        "m_nColourClock=\"65280\" m_aurora.eStyle=\"3\" m_aurora.nAlpha=\"17\" "
                        "m_aurora.bDefaultAlpha=\"0\""),
              std::string::npos)
        << text;
    CAppearanceSettings r;
    ASSERT_TRUE(r.LoadFile(path, options));
    EXPECT_EQ(r, a);

    // A missing attribute reads as 0 or FALSE; alphas are kept to 0..255.
    ASSERT_TRUE(
        r.LoadFile(WriteAppearance("m_nAlpha=\"300\" m_moon.nAlpha=\"-4\" m_clock.bDefaultAlpha=\"yes\""), options));
    // r still holds the earlier load, so these zeros show that a load resets every field it does
    // not find instead of keeping the previous value.
    EXPECT_EQ(r.m_nColourBack, 0U);
    // 300 is clamped to 255 and −4 to 0.
    EXPECT_EQ(r.m_nAlpha, 255);
    EXPECT_EQ(r.m_moon.nAlpha, 0);
    // "yes" reads as true, while the aurora's absent attribute reads as false.
    EXPECT_TRUE(r.m_clock.bDefaultAlpha);
    EXPECT_FALSE(r.m_aurora.bDefaultAlpha);
    EXPECT_EQ(r.m_clock.eStyle, 0);
}

TEST(Appearance, UnusableFileIsKeptAsBad)
{
    COptions options;
    fs::path dir = tvtest::MakeTempDir("bad");
    fs::path path = dir / "Appearance_1.xml";
    std::ofstream(path) << "<Root><Values m_nAlpha=";
    CAppearanceSettings a;
    EXPECT_FALSE(a.LoadFile(path, options));
    // The broken file is renamed with the suffix ".bad", and the settings fall back to the options
    // as if no file were there.
    EXPECT_TRUE(fs::exists(dir / "Appearance_1.xml.bad"));
    EXPECT_EQ(a.m_nColourBack, options.m_map.colBack);
}

TEST(Appearance, PanelBackgroundColour)
{
    CAppearanceSettings a;
    a.m_nColourBack = 0x0000FF; // red
    a.m_nAlpha = 102;
    struct Case {
        int eStyle;
        bool bDefaultAlpha;
        int nAlpha;
        float fAlpha;
    };
    // With overall alpha 102 (0.4): Outline always gives 0; Shadow gives 1 even with alpha 0;
    // Solid uses its own alpha 51 (0.2) when Default is clear and 102 when it is set.
    const Case cases[] = {
        {AppearanceStyleOutline, true, 200, 0.0F}, {AppearanceStyleOutline, false, 200, 0.0F},
        {AppearanceStyleShadow, false, 0, 1.0F},   {AppearanceStyleSolid, false, 51, 0.2F},
        {AppearanceStyleSolid, true, 51, 0.4F},    {AppearanceStyle3D, false, 255, 1.0F},
    };
    for (const Case& c : cases) {
        CColourF colour = a.GetD2DColour(c.eStyle, c.bDefaultAlpha, c.nAlpha);
        EXPECT_FLOAT_EQ(colour.a, c.fAlpha) << c.eStyle << " " << c.bDefaultAlpha;
        EXPECT_FLOAT_EQ(colour.r, 1.0F);
        EXPECT_FLOAT_EQ(colour.g, 0.0F);
        EXPECT_FLOAT_EQ(colour.b, 0.0F);
    }
    // The low byte goes to red and the third byte to blue, and the alpha is fixed at 1.
    CColourF c = CAppearanceSettings::ToColourF(0x00804020);
    EXPECT_FLOAT_EQ(c.r, 0x20 / 255.0F);
    EXPECT_FLOAT_EQ(c.g, 0x40 / 255.0F);
    EXPECT_FLOAT_EQ(c.b, 0x80 / 255.0F);
    EXPECT_FLOAT_EQ(c.a, 1.0F);
}
