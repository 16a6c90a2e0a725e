// Polygon shapefile readers on generated files: layout, coordinate shift,
// and every truncation and random damage of the files.
#include "mapwnd/ShapeFile.h"
#include "support/TestSupport.h"
#include "ShapeFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace {

using namespace shapefixture;

std::vector<ShapePoint> Points(int n, double x0, double y0)
{
    std::vector<ShapePoint> v;
    for (int i = 0; i < n; ++i)
        v.push_back({x0 + i, y0 + 0.5 * i});
    return v;
}

std::vector<Record> SampleRecords()
{
    return {
        {5, {0, 10, 25}, Points(40, -10.0, 20.0)},
        {0, {}, {}},                   // null shape: nothing
        {3, {0}, Points(5, 0.0, 0.0)}, // polyline: nothing
        {5, {0}, {{-180.0, -91.0}, {180.0, 45.0}, {12.5, 90.0}}},
        {5, {0, 2}, Points(2, 1.0, 1.0)}, // an empty second part is listed too
    };
}

TEST(ShapeFile, ReadsPolygonParts)
{
    auto [shp, shx] = MakeShapefile(SampleRecords());
    CShapeFile tz;
    tz.ReadFromMemory(shp, shx);
    ASSERT_EQ(tz.GetPartCount(), 6u);
    EXPECT_EQ(tz.m_aPartSizes, (std::vector<uint32_t>{10, 15, 15, 3, 2, 0}));
    EXPECT_EQ(tz.m_nMaxPart, 15u);
    EXPECT_DOUBLE_EQ(tz.GetPoint(1, 0).x, 0.0); // point 10 of the record
    EXPECT_DOUBLE_EQ(tz.GetPoint(1, 0).y, 25.0);
    EXPECT_DOUBLE_EQ(tz.GetPoint(3, 0).x, -180.0); // time zones keep their coordinates
    EXPECT_DOUBLE_EQ(tz.GetPoint(3, 0).y, -91.0);
    std::vector<ShapePoint> buf;
    tz.CopyPart(2, buf);
    ASSERT_EQ(buf.size(), 15u);
    EXPECT_DOUBLE_EQ(buf[14].x, 29.0);

    CNaturalEarthShapes ne;
    ne.ReadFromMemory(shp, shx);
    const ShapePoint a = ne.GetPoint(3, 0), b = ne.GetPoint(3, 1), c = ne.GetPoint(3, 2);
    EXPECT_DOUBLE_EQ(a.x, 0.0);
    EXPECT_DOUBLE_EQ(a.y, 0.0); // latitude -91 is clamped to -90
    EXPECT_DOUBLE_EQ(b.x, 360.0);
    EXPECT_DOUBLE_EQ(b.y, 135.0);
    EXPECT_DOUBLE_EQ(c.y, 180.0);
}

// Points are kept on a grid of 1/65536 degree, as steps from the point
// before where they fit: long steps, tiny ones, steps at the edge of what
// fits, and coordinates that are not numbers all come back.
TEST(ShapeFile, PackedPointsComeBackOnTheirGrid)
{
    const double q = 1.0 / 65536.0, nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ShapePoint> aIn = {{-179.123456789, 12.3},
                                         {-179.1234, 12.30001},
                                         {170.5, -80.25},                         // tiny, then a long step
                                         {170.5 + 32767 * q, -80.25 - 32767 * q}, // the longest step kept as one
                                         {170.5 + 65535 * q, -80.25},             // one step too long
                                         {nan, 3.0},
                                         {1.0, 2.0},
                                         {1.0, 2.0}, // not a number, and back
                                         {180.0, -90.0},
                                         {1e12, -1e12},
                                         {180.0, 90.0}}; // far outside: clamped
    auto [shp, shx] = MakeShapefile({{5, {0}, aIn}});
    CShapeFile f;
    f.ReadFromMemory(shp, shx);
    ASSERT_EQ(f.GetPartCount(), 1u);
    std::vector<ShapePoint> aOut;
    f.CopyPart(0, aOut);
    ASSERT_EQ(aOut.size(), aIn.size());
    for (size_t i = 0; i < aIn.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::isnan(aIn[i].x)) {
            EXPECT_TRUE(std::isnan(aOut[i].x));
        } else if (std::fabs(aIn[i].x) < 1e6) {
            EXPECT_DOUBLE_EQ(aOut[i].x, std::nearbyint(aIn[i].x / q) * q);
            EXPECT_DOUBLE_EQ(aOut[i].y, std::nearbyint(aIn[i].y / q) * q);
            EXPECT_DOUBLE_EQ(f.GetPoint(0, i).x, aOut[i].x);
        } else {
            EXPECT_GT(aOut[i].x, 32000.0);
            EXPECT_LT(aOut[i].y, -32000.0);
        }
    }
    // Two numbers a step, four a first point, five a whole point elsewhere.
    EXPECT_EQ(f.m_anCoded.size(), 4u + 2 + 5 + 2 + 5 + 5 + 5 + 2 + 5 + 5 + 5);
}

TEST(ShapeFile, FirstPartStartsAtPointZeroWhateverItsIndexSays)
{
    auto [shp, shx] = MakeShapefile({{5, {4, 10}, Points(12, 0.0, 0.0)}});
    CShapeFile f;
    f.ReadFromMemory(shp, shx);
    ASSERT_EQ(f.GetPartCount(), 2u);
    EXPECT_EQ(f.GetPartSize(0), 6u); // 10 - 4
    EXPECT_DOUBLE_EQ(f.GetPoint(0, 0).x, 0.0);
    EXPECT_EQ(f.GetPartSize(1), 2u);
}

TEST(ShapeFile, ShortIndexAndMissingFilesGiveNoParts)
{
    auto [shp, shx] = MakeShapefile(SampleRecords());
    std::string shortIndex = shx;
    PutBE(shortIndex, 24, 50); // 100 bytes
    CShapeFile f;
    f.ReadFromMemory(shp, shortIndex);
    EXPECT_EQ(f.GetPartCount(), 0u);

    const auto dir = tvtest::MakeTempDir("shapes");
    std::string strError;
    EXPECT_FALSE(f.Read(dir / "none.shp", dir / "none.shx", &strError));
    EXPECT_EQ(f.GetPartCount(), 0u);
    EXPECT_TRUE(f.m_anCoded.empty());
    EXPECT_NE(strError.find("none.shp"), std::string::npos);

    std::filesystem::create_directories(dir / "NE");
    std::ofstream(dir / "NE" / "ne_50m_admin_1_states_provinces.shp", std::ios::binary) << shp;
    std::ofstream(dir / "NE" / "ne_50m_admin_1_states_provinces.shx", std::ios::binary) << shx;
    CNaturalEarthShapes states;
    states.m_nType = 1;
    EXPECT_TRUE(states.Load(dir));
    EXPECT_EQ(states.GetPartCount(), 6u);
    states.m_nType = 7;
    EXPECT_FALSE(states.Load(dir));
    EXPECT_EQ(states.GetPartCount(), 0u);
}

// Every part must lie inside the buffer; a damaged file may only lose parts.
void ExpectInside(const CShapeFile& f, size_t nMaxParts)
{
    ASSERT_LE(f.GetPartCount(), nMaxParts);
    ASSERT_EQ(f.m_aPartStarts.size(), f.m_aPartSizes.size());
    std::vector<ShapePoint> aPoints;
    for (size_t i = 0; i < f.GetPartCount(); ++i) {
        // A part takes at least two numbers a point, the first four.
        const size_t nAfter = i + 1 < f.GetPartCount() ? f.m_aPartStarts[i + 1] : f.m_anCoded.size();
        ASSERT_LE(f.m_aPartStarts[i], nAfter);
        ASSERT_LE(f.GetPartSize(i) ? 2 * size_t(f.GetPartSize(i)) + 2 : 0, nAfter - f.m_aPartStarts[i]);
        f.CopyPart(i, aPoints);
        ASSERT_EQ(aPoints.size(), f.GetPartSize(i));
    }
}

TEST(ShapeFile, EveryTruncationAndRandomDamageStaysInside)
{
    auto [shp, shx] = MakeShapefile(SampleRecords());
    for (size_t n = 0; n <= shp.size(); ++n) {
        CNaturalEarthShapes f;
        f.ReadFromMemory(shp.substr(0, n), shx);
        ExpectInside(f, 6);
    }
    for (size_t n = 0; n <= shx.size(); ++n) {
        CShapeFile f;
        f.ReadFromMemory(shp, shx.substr(0, n));
        ExpectInside(f, 6);
    }
    std::mt19937 rng(12345);
    for (int k = 0; k < 3000; ++k) {
        std::string a = shp, b = shx;
        for (int j = 0; j < 4; ++j) {
            std::string& s = (rng() & 1) ? a : b;
            s[rng() % s.size()] = char(rng() & 0xFF);
        }
        CShapeFile f;
        f.ReadFromMemory(a, b);
        ExpectInside(f, 1u << 20);
    }
}

} // namespace
