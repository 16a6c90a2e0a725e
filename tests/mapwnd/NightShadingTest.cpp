#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "mapwnd/HLSScale.h"
#include "mapwnd/NightShading.h"
#include "support/TestSupport.h"

namespace {

constexpr double kRad = M_PI / 180.0;

// A spherical terminator: the great circle 90 degrees from the sub-solar
// point (dDecl, dSubLon). Returns its latitude at a longitude.
float Terminator(double dDecl, double dSubLon, float fLon)
{
    const double h = (fLon - dSubLon) * kRad;
    return static_cast<float>(std::atan(-std::cos(h) / std::tan(dDecl * kRad)) / kRad);
}

// Altitude of the Sun (degrees) at a point for a sub-solar point.
double SunAltitude(double dDecl, double dSubLon, double dLat, double dLon)
{
    const double s = std::sin(dLat * kRad) * std::sin(dDecl * kRad) +
                     std::cos(dLat * kRad) * std::cos(dDecl * kRad) * std::cos((dLon - dSubLon) * kRad);
    return std::asin(s) / kRad;
}

struct COverlay {
    int W, H;
    std::vector<uint32_t> night;
    std::vector<uint32_t> out;
    CNightShading shading;

    COverlay(int w, int h, uint32_t nNight = 0xFF204060u) : W(w), H(h), night(size_t(w) * h, nNight), out(size_t(w) * h)
    {
    }

    // The overlay for a sub-solar point at the displayed time: the earlier
    // terminator (-1200 s) has its sub-solar point 5 degrees further east.
    void Build(double dDecl, double dSubLon, bool bNightMap, int nAlpha)
    {
        auto fn = [=](float x) { return Terminator(dDecl, dSubLon + 5.0, x); };
        shading.Recompute(fn, dDecl >= 0, bNightMap, nAlpha, night.data(), W, H, out.data());
    }
    uint32_t At(double dLat, double dLon) const
    {
        int c = static_cast<int>((dLon + 180.0) / 360.0 * W);
        int r = static_cast<int>((90.0 - dLat) / 180.0 * H);
        c = std::clamp(c, 0, W - 1);
        r = std::clamp(r, 0, H - 1);
        return out[size_t(r) * W + c];
    }
    void Save(const char* pszName) const
    {
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(out.data())), CAIRO_FORMAT_ARGB32, W, H, W * 4);
        cairo_surface_write_to_png(s, (tvtest::OutputDir() / pszName).c_str());
        cairo_surface_destroy(s);
    }
};

uint32_t Alpha(uint32_t v)
{
    return v >> 24;
}

} // namespace

TEST(NightShading, StrengthAndBandWidth)
{
    // Shadow alpha 2a + 64, night-map maximum 120 + 88a / 50.
    EXPECT_EQ(CNightShading::ShadowWord(0), 64u << 24);
    EXPECT_EQ(CNightShading::ShadowWord(20), 104u << 24);
    EXPECT_EQ(CNightShading::ShadowWord(25), 114u << 24);
    EXPECT_FLOAT_EQ(CNightShading::MaxAlpha(true, 0), 120.0f);
    EXPECT_FLOAT_EQ(CNightShading::MaxAlpha(true, 20), 155.2f);
    EXPECT_FLOAT_EQ(CNightShading::MaxAlpha(true, 25), 164.0f);
    EXPECT_FLOAT_EQ(CNightShading::MaxAlpha(false, 25), 114.0f);
    // An alpha option out of the slider's range is clamped.
    EXPECT_EQ(CNightShading::ShadowWord(1000), 114u << 24);
    EXPECT_FLOAT_EQ(CNightShading::MaxAlpha(true, -7), 120.0f);
    EXPECT_EQ(CNightShading::BandColumns(8192), 227u);
    EXPECT_EQ(CNightShading::BandColumns(3600), 100u);
    EXPECT_EQ(CNightShading::BandColumns(35), 0u);
}

TEST(NightShading, RecomputeKeys)
{
    CNightShading s;
    EXPECT_TRUE(s.NeedsRecompute(1000, false, 20));
    s.RecordKeys(1000, false, 20);
    EXPECT_FALSE(s.NeedsRecompute(1005, false, 20));
    EXPECT_FALSE(s.NeedsRecompute(995, false, 20));
    EXPECT_TRUE(s.NeedsRecompute(1006, false, 20));
    EXPECT_TRUE(s.NeedsRecompute(994, false, 20));
    EXPECT_TRUE(s.NeedsRecompute(1000, true, 20));
    EXPECT_TRUE(s.NeedsRecompute(1000, false, 19));
}

// Pixels well away from the twilight band are fully lit or fully shaded, and
// the band fades from the day side to the night side; checked for a northern
// and a southern summer and for both looks.
TEST(NightShading, DaySideClearNightSideFullTwilightBetween)
{
    struct Case {
        double dDecl, dSub;
        bool bNightMap;
        const char* pszPng;
    } cases[] = {
        {23.44, -30.0, false, "nightshading_june_shadow.png"},
        {-23.44, 150.0, true, "nightshading_december_lights.png"},
        {5.0, 100.0, false, "nightshading_spring_shadow.png"},
    };
    for (const auto& c : cases) {
        COverlay o(720, 360);
        o.Build(c.dDecl, c.dSub, c.bNightMap, 20);
        o.Save(c.pszPng);
        const uint32_t M = static_cast<uint32_t>(CNightShading::MaxAlpha(c.bNightMap, 20));
        int nDay = 0, nNight = 0;
        for (double lat = -85.0; lat <= 85.0; lat += 2.5) {
            for (double lon = -179.0; lon <= 179.0; lon += 2.5) {
                const double alt = SunAltitude(c.dDecl, c.dSub, lat, lon);
                const uint32_t a = Alpha(o.At(lat, lon));
                if (alt > 7.0) {
                    EXPECT_EQ(a, 0u) << c.pszPng << " lat " << lat << " lon " << lon;
                    ++nDay;
                } else if (alt < -7.0) {
                    EXPECT_EQ(a, M) << c.pszPng << " lat " << lat << " lon " << lon;
                    ++nNight;
                }
            }
        }
        EXPECT_GT(nDay, 500);
        EXPECT_GT(nNight, 500);
        // Along the equator the band rises from the day side to the night side:
        // sunset lies 90 degrees east of the sub-solar point.
        const double dDusk = c.dSub + 90.0;
        uint32_t prev = 0;
        int nPartial = 0;
        for (double d = -6.0; d <= 6.0; d += 0.5) {
            double lon = dDusk + d;
            if (lon > 180.0) lon -= 360.0;
            const uint32_t a = Alpha(o.At(0.2, lon));
            EXPECT_GE(a + 2, prev) << c.pszPng << " lon " << lon; // never falls back (within rounding)
            prev = a;
            if (a > 0 && a < M) ++nPartial;
        }
        EXPECT_GE(nPartial, 8) << c.pszPng;
    }
}

TEST(NightShading, NightSideFollowsLookAndStrength)
{
    COverlay o(360, 180);
    auto expectNight = [&](uint32_t nExpected, const char* pszWhen) {
        EXPECT_EQ(o.At(-10.0, 180.0), nExpected) << pszWhen;
        EXPECT_EQ(Alpha(o.At(10.0, 0.0)), 0u) << pszWhen;
    };
    const auto lights = [](int nAlpha) {
        return (static_cast<uint32_t>(CNightShading::MaxAlpha(true, nAlpha)) << 24) | 0x204060u;
    };
    o.Build(10.0, 0.0, true, 20);
    expectNight(lights(20), "lights");
    o.Build(10.0, 3.0, true, 20); // another time
    expectNight(lights(20), "another time");
    o.Build(10.0, 3.0, true, 21); // slider moved
    expectNight(lights(21), "slider moved");
    // Shadow look: the night side is black with the shadow alpha.
    o.Build(10.0, 3.0, false, 21);
    expectNight(CNightShading::ShadowWord(21), "shadow");
    o.Build(10.0, 3.0, true, 21); // and back
    expectNight(lights(21), "lights again");
}

TEST(NightShading, NightLightsAndGreyPixelsInTheBand)
{
    // Grey night pixels keep their grey level in the band and only fade in
    // alpha; coloured pixels are darkened through their lightness.
    COverlay grey(720, 360, 0xFF808080u);
    grey.Build(0.5, 0.0, true, 20);
    COverlay lights(720, 360, 0xFFC86432u); // (200, 100, 50)
    lights.Build(0.5, 0.0, true, 20);
    const uint32_t M = static_cast<uint32_t>(CNightShading::MaxAlpha(true, 20));
    int nRamp = 0;
    for (int c = 0; c < 720; ++c) {
        const uint32_t g = grey.out[180 * 720 + c];
        const uint32_t l = lights.out[180 * 720 + c];
        if (Alpha(g) == 0 || Alpha(g) == M) continue;
        ++nRamp;
        EXPECT_EQ(g & 0xFFFFFFu, 0x808080u) << c;
        EXPECT_EQ(Alpha(l), Alpha(g));
        EXPECT_LE((l >> 16) & 0xFF, 200u);
    }
    EXPECT_GT(nRamp, 20);
    // The full night side keeps the lights' colour bytes with the overlay's
    // alpha (brighter than a premultiplied colour may be: they add light).
    EXPECT_EQ(lights.At(0.0, 180.0), (M << 24) | 0xC86432u);
}

TEST(NightShading, NarrowImageDrawsNoRamps)
{
    // Under 36 columns the band has no width: shading without ramps, no crash.
    COverlay o(30, 15);
    o.Build(20.0, 0.0, false, 20);
    EXPECT_EQ(Alpha(o.At(20.0, 0.0)), 0u);
    EXPECT_EQ(Alpha(o.At(-20.0, 179.0)), 104u);
}

TEST(HLSScale, LightnessScaling)
{
    // f = 1 gives the colour back (truncating channels).
    EXPECT_EQ(ScaleLightness(0xC86432u, 1.0f), 0xC86431u);
    EXPECT_EQ(ScaleLightness(0xFF0000u, 1.0f), 0xFF0000u);
    // Greys keep their level whatever f is.
    EXPECT_EQ(ScaleLightness(0x808080u, 0.25f), 0x808080u);
    EXPECT_EQ(ScaleLightness(0x000000u, 0.5f), 0x000000u);
    // f = 0 gives black for a colour.
    EXPECT_EQ(ScaleLightness(0xC86432u, 0.0f), 0x000000u);
}

TEST(HLSScale, TableAgreesWithTheRoundTrip)
{
    // Dark, bright, grey and saturated colours, every step of two bands.
    for (int nBand : {53, 227}) {
        CLightnessTable table;
        table.Build(nBand);
        ASSERT_EQ(table.GetBand(), nBand);
        int nChecked = 0;
        for (uint32_t r = 0; r < 256; r += 5) {
            for (uint32_t g = 0; g < 256; g += 7) {
                for (uint32_t b = 0; b < 256; b += 11) {
                    const uint32_t c = (r << 16) | (g << 8) | b;
                    for (int k = 0; k <= nBand; k += 13) {
                        const float f = static_cast<float>(k) / static_cast<float>(nBand);
                        const uint32_t u = table.Scale(c, k), v = ScaleLightness(c, f);
                        for (int s = 0; s < 24; s += 8) {
                            const int d = static_cast<int>((u >> s) & 0xFF) - static_cast<int>((v >> s) & 0xFF);
                            ASSERT_LE(std::abs(d), 1) << std::hex << c << std::dec << " k " << k << " of " << nBand;
                        }
                        ++nChecked;
                    }
                }
            }
        }
        EXPECT_GT(nChecked, 10000);
    }
}

namespace {

// The overlay drawn the plain way from the shading's own rows: every pixel
// selected day or night, then every ramp drawn in column order, each over
// the earlier ones, its lightness through the full round trip.
std::vector<uint32_t> PlainOverlay(const COverlay& o, bool bNightMap, int nAlpha, bool bNorthLit)
{
    const int W = o.W, H = o.H;
    const int B = static_cast<int>(CNightShading::BandColumns(static_cast<unsigned>(W)));
    const float M = CNightShading::MaxAlpha(bNightMap, nAlpha);
    const uint32_t nNight = bNightMap ? static_cast<uint32_t>(M) << 24 : CNightShading::ShadowWord(nAlpha);
    std::vector<uint32_t> expected(o.out.size());
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const bool bDay = bNorthLit ? r <= o.shading.NorthRows()[c] : r > o.shading.SouthRows()[c];
            const uint32_t nColour = bNightMap ? o.night[size_t(r) * W + c] & 0xFFFFFFu : 0u;
            expected[size_t(r) * W + c] = bDay ? 0u : nNight | nColour;
        }
    if (B <= 0) return expected;
    const std::vector<int>& S = o.shading.SouthRows();
    for (int c = 0; c < W; ++c) {
        const int a = S[c], b = S[c == 0 ? W - 1 : c - 1];
        const bool bRising = o.shading.RisingFlags()[c] != 0;
        const int c0 = bRising ? c - B : c;
        const int nZero = bNorthLit ? (bRising ? c - B : c + B) : c;
        for (int r = std::min(a, b); r <= std::max(a, b); ++r)
            for (int k = 0; k <= B; ++k) {
                const int col = c0 + k, x = ((col % W) + W) % W;
                const float f = static_cast<float>(std::abs(col - nZero)) / static_cast<float>(B);
                const uint32_t nColour = bNightMap ? ScaleLightness(o.night[size_t(r) * W + x] & 0xFFFFFFu, f) : 0u;
                expected[size_t(r) * W + x] = ((static_cast<uint32_t>(f * M) & 0xFF) << 24) | nColour;
            }
    }
    return expected;
}

// Channels that differ by more than one step.
int CountDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int nDiff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            nDiff += std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)) > 1;
    return nDiff;
}

void FillWithNoise(COverlay& o)
{
    for (size_t i = 0; i < o.night.size(); ++i)
        o.night[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFFu);
}

} // namespace

// The ramps written once each (reverse column order, lightness from the
// tables) give the overlay that drawing every ramp in column order, each
// over the earlier ones, gives.
TEST(NightShading, RampsWrittenOnceMatchRampsDrawnInOrder)
{
    for (const double dDecl : {23.4, -23.4, 0.5, -8.0}) {
        COverlay o(1440, 720);
        FillWithNoise(o);
        o.Build(dDecl, 30.0, true, 20);
        EXPECT_EQ(CountDifferences(PlainOverlay(o, true, 20, dDecl >= 0), o.out), 0) << "declination " << dDecl;
    }
}

// The whole overlay against the plain computation: both looks, the seasons
// (polar day and night at the solstices, none at the equinox), the band
// across the dateline, widths that are and are not whole 64-column words,
// an overlay reused at another size and one written over its night map. Each row and rising flag also
// agrees with the terminator itself.
TEST(NightShading, OverlayMatchesThePlainComputation)
{
    struct Case {
        int W;
        double dDecl, dSub;
        bool bNightMap;
    } cases[] = {
        {1440, 23.44, -30.0, true},   {1440, 23.44, -30.0, false},  {1000, -23.44, 150.0, true},
        {1000, -23.44, 150.0, false}, {1920, 0.2, 95.0, true},      {1920, 0.2, 95.0, false},
        {1280, 12.0, 179.7, true},    {1280, -12.0, -179.7, false}, {777, 23.44, -87.0, true},
        {777, -5.0, 85.0, false},     {64, 20.0, 10.0, true},       {100, -20.0, -170.0, false},
    };
    CNightShading shared; // one shading through all the cases: sizes and looks change
    for (const Case& c : cases) {
        COverlay o(c.W, c.W / 2);
        FillWithNoise(o);
        const bool bNorthLit = c.dDecl >= 0;
        auto fn = [&](float x) { return Terminator(c.dDecl, c.dSub + 5.0, x); };
        std::swap(o.shading, shared);
        for (uint32_t& v : o.out)
            v = 0xDEADBEEFu; // whatever the last size left
        o.shading.Recompute(fn, bNorthLit, c.bNightMap, 20, o.night.data(), o.W, o.H, o.out.data());
        const std::string strCase = "W " + std::to_string(c.W) + " decl " + std::to_string(c.dDecl) + " sub " +
                                    std::to_string(c.dSub) + (c.bNightMap ? " lights" : " shadow");
        EXPECT_EQ(CountDifferences(PlainOverlay(o, c.bNightMap, 20, bNorthLit), o.out), 0) << strCase;
        if (!c.bNightMap) {
            // No colour to scale: the same words exactly.
            EXPECT_EQ(PlainOverlay(o, false, 20, bNorthLit), o.out) << strCase;
        }
        // Written over the night map itself (a single frame keeps no other
        // copy), row by row: the same words.
        std::vector<uint32_t> anInPlace = o.night;
        CNightShading inPlace;
        inPlace.Recompute(fn, bNorthLit, c.bNightMap, 20, anInPlace.data(), o.W, o.H, anInPlace.data());
        EXPECT_EQ(anInPlace, o.out) << strCase << " in place";
        // The rows from the terminator, the later one B columns west.
        const int W = o.W, H = o.H;
        const int B = static_cast<int>(CNightShading::BandColumns(static_cast<unsigned>(W)));
        std::vector<float> afLat(W), afHi(W);
        for (int col = 0; col < W; ++col) {
            float x = 360.0f * static_cast<float>(col) / static_cast<float>(W);
            if (x > 180.0f) x -= 360.0f;
            afLat[col] = fn(std::clamp(x, -179.999f, 179.999f));
        }
        for (int col = 0; col < W; ++col) {
            const float fMinus = afLat[col], fPlus = afLat[(col + B) % W];
            const auto row = [&](float v) {
                return std::clamp(static_cast<int>(std::lround((v + 90.0f) / 180.0f * static_cast<float>(H))), 0,
                                  H - 1);
            };
            afHi[col] = std::max(fMinus, fPlus);
            ASSERT_EQ(o.shading.NorthRows()[col], row(std::min(fMinus, fPlus))) << strCase << " column " << col;
            ASSERT_EQ(o.shading.SouthRows()[col], row(afHi[col])) << strCase << " column " << col;
        }
        for (int col = 0; col < W; ++col)
            ASSERT_EQ(o.shading.RisingFlags()[col] != 0, afHi[col] <= afHi[(col + W - 1) % W])
                << strCase << " column " << col;
        std::swap(o.shading, shared);
    }
}
