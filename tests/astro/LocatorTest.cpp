/*
 * Checks the grid-locator conversions in both directions, the validity rule, and the great-circle
 * bearing and distance. Decoding is table-driven and compares against the centre of each locator's
 * smallest square. The table covers letter case, the code points U+00D8 and U+00F8 standing for
 * the digit zero (in UTF-8 and in wide strings), and bad lengths that must write 0 to both
 * outputs. Encoding is checked at fixed points, at the poles and the antimeridian, for longitudes
 * beyond ±180, for non-finite input, and by a seeded random round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "astro/Locator.h"
#include "support/TestSupport.h"

// Worked case: "JJ00" is field J (index 9) and square 0 in both axes. Longitude is 9*20-180 = 0,
// plus half of the 2-degree square, giving 1.0. Latitude is 9*10-90 = 0, plus half of the 1-degree
// square, giving 0.5.
TEST(Locator, ToLatLonExamples)
{
    const struct {
        const char* psz;
        double lat, lon;
    } cases[] = {
        {"JJ00", 0.5, 1.0},
        {"jj00", 0.5, 1.0},
        {"AA00aa", -89.97916666666667, -179.95833333333334},
        {"RR99xx99", 89.99791666666667, 179.99583333333334},
        {"JO01ab", 51.0625, 0.0416666666666667},
        {"FN31pr", 41.72916666666667, -72.70833333333333},
        {"JJ\xC3\x98"
         "0",
         0.5, 1.0}, // U+00D8 in UTF-8
        {"JJ\xC3\xB8"
         "0",
         0.5, 1.0}, // U+00F8
        {"JJ00a", 0.0, 0.0},
        {"", 0.0, 0.0},
        {"JJ00aa001", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // The outputs start at 7.0, so the rows expecting 0 prove the function overwrites them on
        // a 5-, 0- or 9-character input rather than leaving them untouched.
        double lat = 7.0, lon = 7.0;
        LocatorToLatLon(std::string_view(c.psz), &lat, &lon);
        EXPECT_NEAR(lat, c.lat, 1e-9) << c.psz;
        EXPECT_NEAR(lon, c.lon, 1e-9) << c.psz;
    }
    double lat = 7.0, lon = 7.0;
    // The wide overload takes the same code points directly, with no UTF-8 step, and must decode
    // as "JJ00" does.
    LocatorToLatLon(std::wstring_view(L"JJ\u00D80"), &lat, &lon);
    EXPECT_DOUBLE_EQ(lat, 0.5);
    EXPECT_DOUBLE_EQ(lon, 1.0);
    LocatorToLatLon(std::wstring_view(L"jj\u00F80"), &lat, &lon);
    EXPECT_DOUBLE_EQ(lat, 0.5);
    EXPECT_DOUBLE_EQ(lon, 1.0);
}

// A valid locator is 4, 6 or 8 characters: field letters up to R, digit pairs, and subsquare
// letters up to X, in either case. A wrong letter range, a letter where a digit belongs, an odd
// length, a malformed byte sequence, a foreign letter or a space are each refused.
TEST(Locator, Validity)
{
    const struct {
        const char* psz;
        bool bValid;
    } cases[] = {
        {"JJ00", true},
        {"JJ00aa", true},
        {"JJ00aa00", true},
        {"jj00AX", true},
        {"RR99xx99", true},
        {"SJ00", false},
        {"JJ00ay", false},
        {"JJ0a", false},
        {"\xC3\x98J00", false},
        {"J\xC3\xB8"
         "00",
         false},
        {"JJ0", false},
        {"JJ00a", false},
        {"JJ\xC3\x98\xC3\xB8", true},
        {"JJ00aa0\xC3\x98", true},
        {"", false},
        {"JJ00aa00x", false},
        {"JJ\xFF"
         "0",
         false},
        {"JJ0\xC3", false},
        {"JJ00\xC3\xA4"
         "a",
         false},
        {"JJ 0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidLocator(std::string_view(c.psz)), c.bValid) << c.psz;
    EXPECT_TRUE(IsValidLocator(std::wstring_view(L"JJ\u00D80")));
    EXPECT_TRUE(IsValidLocator(std::wstring_view(L"JJ\u00F80")));
    EXPECT_FALSE(IsValidLocator(std::wstring_view(L"\u00D8J00")));
    // Turkish dotless/dotted i must not pass as letters in any locale.
    EXPECT_FALSE(IsValidLocator(std::wstring_view(L"J\u013000")));
    // The process locale stays switched for the rest of this scope; i and o must still fold like
    // their ASCII forms.
    tvtest::ScopedLocale tr("tr_TR.UTF-8");
    EXPECT_TRUE(IsValidLocator(std::string_view("io00ii")));
}

// The output has 6 characters, so each result names a subsquare of 1/12 degree of longitude by
// 1/24 degree of latitude.
TEST(Locator, FromLatLon)
{
    EXPECT_EQ(LatLonToLocator(0.0, 0.0), "JJ00aa");
    EXPECT_EQ(LatLonToLocator(51.0625, 0.04), "JO01ab");
    EXPECT_EQ(LatLonToLocator(41.7292, -72.7083), "FN31pr");
    EXPECT_EQ(LatLonToLocator(-90.0, -180.0), "AA00aa");
    // The north pole and longitude +180 still give a valid locator.
    for (const auto& s : {LatLonToLocator(90.0, 0.0), LatLonToLocator(0.0, 180.0), LatLonToLocator(90.0, 180.0),
                          LatLonToLocator(89.99999999999999, 179.99999999999997)}) {
        EXPECT_TRUE(IsValidLocator(s)) << s;
    }
    // The upper edges clamp into the last square, R/9/x, rather than running past it into S.
    EXPECT_EQ(LatLonToLocator(90.0, 180.0), "RR99xx");
    // Longitude wraps by whole turns of 360: 190 becomes -170, and -540 becomes -180.
    EXPECT_EQ(LatLonToLocator(0.0, 190.0), LatLonToLocator(0.0, -170.0));
    EXPECT_EQ(LatLonToLocator(0.0, -540.0), LatLonToLocator(0.0, -180.0));
    // The preset "x" shows that the failing overload both returns false and empties its output
    // string.
    std::string s = "x";
    EXPECT_FALSE(LatLonToLocator(std::nan(""), 0.0, s));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(LatLonToLocator(0.0, std::numeric_limits<double>::infinity(), s));
    // Round trip: every position lies in the square of its own locator.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ulat(-90.0, 90.0), ulon(-180.0, 180.0);
    for (int i = 0; i < 2000; ++i) {
        const double lat = ulat(rng), lon = ulon(rng);
        const std::string loc = LatLonToLocator(lat, lon);
        ASSERT_TRUE(IsValidLocator(loc)) << loc;
        double clat, clon;
        LocatorToLatLon(loc, &clat, &clon);
        // A subsquare is 1/24 degree tall and 1/12 degree wide, so the decoded centre lies within
        // half of each, 1/48 and 1/24 degree, of the encoded point.
        EXPECT_LE(std::fabs(clat - lat), 1.0 / 48.0 + 1e-12) << loc;
        EXPECT_LE(std::fabs(clon - lon), 1.0 / 24.0 + 1e-12) << loc;
    }
}

namespace {
// Unpacks the result into a pair so std::tie can assign bearing and distance together.
std::pair<double, double> BD(const geo::CBearingDistance& r)
{
    return {r.dBearingDeg, r.dDistanceKm};
}
} // namespace

// A quarter of the equator is π/2 × 6378.135 ≈ 10018.75 km, which pins the Earth radius the
// distance uses. Bearings are measured clockwise from north: east 90, north 0, west 270, south
// 180.
TEST(Locator, GreatCircle)
{
    double b = -1.0, d = -1.0;
    std::tie(b, d) = BD(GreatCircle({0.0, 0.0}, {0.0, 90.0}));
    EXPECT_NEAR(b, 90.0, 1e-12);
    EXPECT_NEAR(d, 10018.75, 0.01);
    std::tie(b, d) = BD(GreatCircle({0.0, 0.0}, {90.0, 0.0}));
    EXPECT_NEAR(b, 0.0, 1e-12);
    std::tie(b, d) = BD(GreatCircle({0.0, 0.0}, {0.0, -90.0}));
    EXPECT_NEAR(b, 270.0, 1e-12);
    std::tie(b, d) = BD(GreatCircle({10.0, 0.0}, {-10.0, 0.0}));
    EXPECT_NEAR(b, 180.0, 1e-12);
    // Across the date line, east and west.
    std::tie(b, d) = BD(GreatCircle({0.0, 179.0}, {0.0, -179.0}));
    EXPECT_NEAR(b, 90.0, 1e-9);
    // The short way across ±180 is 2 degrees of arc, not 358.
    EXPECT_NEAR(d, 2.0 * M_PI / 180.0 * 6378.135, 1e-6);
    // Coincident and antipodal points stay numbers.
    for (double lat : {0.0, 12.3456789, 51.5, -33.9, 89.9}) {
        for (double lon : {0.0, 0.1, -122.419416, 151.2}) {
            std::tie(b, d) = BD(GreatCircle({lat, lon}, {lat, lon}));
            EXPECT_FALSE(std::isnan(d));
            EXPECT_NEAR(d, 0.0, 1e-3);
            // Flipping the latitude and adding 180 to the longitude gives the antipode, which lies
            // half a circumference, π × 6378.135 km, away. Its bearing must still fall in [0,
            // 360).
            std::tie(b, d) = BD(GreatCircle({lat, lon}, {-lat, lon + 180.0}));
            EXPECT_NEAR(d, M_PI * 6378.135, 1e-3);
            EXPECT_GE(b, 0.0);
            EXPECT_LT(b, 360.0);
        }
    }
}
