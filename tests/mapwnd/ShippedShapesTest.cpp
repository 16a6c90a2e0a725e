// The shipped border and time-zone shapefiles, read through the program's
// own readers: record and part counts, the map frame, and a few places that
// must lie in the right country, state and zone. The record of each part is
// found from the index and the record's part count; its name comes from the
// attribute table (".dbf"), which the program itself does not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mapwnd/ShapeFile.h"
#include "support/TestSupport.h"

namespace {

std::filesystem::path ShippedData()
{
    return tvtest::DataDir().parent_path().parent_path() / "data";
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t Be32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Le32(const std::string& s, std::size_t at)
{
    uint32_t n = 0;
    std::memcpy(&n, s.data() + at, 4); // the files are little-endian, like this machine
    return n;
}

// The parts of each record, in the reader's order, from the index and the
// polygon records' part counts (null records have none).
std::vector<std::size_t> RecordOfEachPart(const std::filesystem::path& base, std::size_t& nRecords)
{
    const std::string shp = ReadBytes(base.string() + ".shp");
    const std::string shx = ReadBytes(base.string() + ".shx");
    std::vector<std::size_t> aRecordOfPart;
    nRecords = (shx.size() - 100) / 8;
    for (std::size_t r = 0; r < nRecords; ++r) {
        const std::size_t content = std::size_t(Be32(shx, 100 + 8 * r)) * 2 + 8;
        if (Le32(shp, content) == 5) {
            aRecordOfPart.insert(aRecordOfPart.end(), Le32(shp, content + 36), r);
        }
    }
    return aRecordOfPart;
}

// One text field of every record of a dBASE table.
std::vector<std::string> DbfColumn(const std::filesystem::path& path, const char* pszField)
{
    const std::string dbf = ReadBytes(path);
    const uint32_t nRecords = Le32(dbf, 4);
    const std::size_t nHeader = uint8_t(dbf[8]) | uint8_t(dbf[9]) << 8;
    const std::size_t nRecord = uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8;
    std::size_t nOffset = 1, nLength = 0; // each record starts with its deletion flag
    for (std::size_t at = 32; at + 32 <= nHeader && dbf[at] != '\x0D'; at += 32) {
        const std::size_t nFieldLength = uint8_t(dbf[at + 16]);
        if (std::strncmp(dbf.data() + at, pszField, 11) == 0) {
            nLength = nFieldLength;
            break;
        }
        nOffset += nFieldLength;
    }
    std::vector<std::string> aValues;
    for (uint32_t r = 0; nLength && r < nRecords; ++r) {
        std::string s = dbf.substr(nHeader + r * nRecord + nOffset, nLength);
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' '));
        aValues.push_back(s);
    }
    return aValues;
}

// Records whose rings hold the point an odd number of times (even-odd rule
// over all rings of the record, so holes count).
std::vector<std::size_t> RecordsAt(const CShapeFile& shapes, const std::vector<std::size_t>& aRecordOfPart,
                                   std::size_t nRecords, double x, double y)
{
    std::vector<int> aCrossings(nRecords, 0);
    std::vector<ShapePoint> aPoints;
    for (std::size_t part = 0; part < shapes.GetPartCount(); ++part) {
        shapes.CopyPart(part, aPoints);
        bool bInside = false;
        for (std::size_t i = 0, j = aPoints.size() - 1; i < aPoints.size(); j = i++) {
            const ShapePoint& a = aPoints[i];
            const ShapePoint& b = aPoints[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                bInside = !bInside;
            }
        }
        aCrossings[aRecordOfPart[part]] += bInside;
    }
    std::vector<std::size_t> aRecords;
    for (std::size_t r = 0; r < nRecords; ++r) {
        if (aCrossings[r] % 2) {
            aRecords.push_back(r);
        }
    }
    return aRecords;
}

struct SPlace {
    double dLatDeg, dLonDeg;
    const char* pszName;
};

void CheckShapes(const CShapeFile& shapes, const std::filesystem::path& base, const char* pszField,
                 std::size_t nExpectedRecords, bool bMapFrame, std::initializer_list<SPlace> places)
{
    std::size_t nRecords = 0;
    const auto aRecordOfPart = RecordOfEachPart(base, nRecords);
    EXPECT_EQ(nRecords, nExpectedRecords);
    ASSERT_EQ(shapes.GetPartCount(), aRecordOfPart.size());
    const auto aNames = DbfColumn(base.string() + ".dbf", pszField);
    ASSERT_EQ(aNames.size(), nRecords);

    // Every point lies in the frame: the map's 0..360 x 0..180, or longitude and latitude.
    const double dDx = bMapFrame ? 180 : 0, dDy = bMapFrame ? 90 : 0; // longitude, latitude to the frame
    uint32_t nMax = 0;
    std::vector<ShapePoint> aPoints;
    for (std::size_t part = 0; part < shapes.GetPartCount(); ++part) {
        shapes.CopyPart(part, aPoints);
        nMax = std::max<uint32_t>(nMax, aPoints.size());
        ASSERT_GE(aPoints.size(), 4u) << "part " << part; // a closed ring
        EXPECT_DOUBLE_EQ(aPoints.front().x, aPoints.back().x);
        EXPECT_DOUBLE_EQ(aPoints.front().y, aPoints.back().y);
        for (const ShapePoint& p : aPoints) {
            ASSERT_TRUE(p.x >= dDx - 180 && p.x <= dDx + 180 && p.y >= dDy - 90 && p.y <= dDy + 90)
                << "part " << part << ": " << p.x << ", " << p.y;
        }
    }
    EXPECT_EQ(shapes.m_nMaxPart, nMax);

    for (const SPlace& place : places) {
        const auto aAt = RecordsAt(shapes, aRecordOfPart, nRecords, place.dLonDeg + dDx, place.dLatDeg + dDy);
        std::vector<std::string> aFound;
        for (std::size_t r : aAt) {
            aFound.push_back(aNames[r]);
        }
        EXPECT_EQ(aFound, std::vector<std::string>{place.pszName}) << place.dLatDeg << ", " << place.dLonDeg;
    }
}

} // namespace

TEST(ShippedShapes, Countries)
{
    CNaturalEarthShapes countries;
    countries.m_nType = 0;
    std::string strError;
    ASSERT_TRUE(countries.Load(ShippedData(), &strError)) << strError;
    EXPECT_EQ(countries.GetPartCount(), 4340u);
    CheckShapes(countries, ShippedData() / "NE" / "ne_50m_admin_0_countries", "name", 255, true,
                {{48.857, 2.352, "France"},
                 {35.690, 139.692, "Japan"},
                 {40.713, -74.006, "United States of America"},
                 {-33.869, 151.209, "Australia"},
                 {-22.907, -43.173, "Brazil"},
                 {64.84, -147.72, "United States of America"}, // Fairbanks, Alaska
                 {-80.0, 0.0, "Antarctica"}});
}

TEST(ShippedShapes, StatesAndProvinces)
{
    CNaturalEarthShapes states;
    states.m_nType = 1;
    std::string strError;
    ASSERT_TRUE(states.Load(ShippedData(), &strError)) << strError;
    EXPECT_EQ(states.GetPartCount(), 8639u);
    CheckShapes(states, ShippedData() / "NE" / "ne_50m_admin_1_states_provinces", "name", 4594, true,
                {{48.857, 2.352, "Paris"},
                 {40.713, -74.006, "New York"},
                 {35.690, 139.692, "Tokyo"},
                 {-33.869, 151.209, "New South Wales"}});
}

TEST(ShippedShapes, TimeZones)
{
    CShapeFile zones;
    std::string strError;
    ASSERT_TRUE(
        zones.Read(TimeZoneShapePath(ShippedData(), ".shp"), TimeZoneShapePath(ShippedData(), ".shx"), &strError))
        << strError;
    CheckShapes(zones, ShippedData() / "TZ" / "ne_10m_time_zones", "tzid", 326, false,
                {{48.857, 2.352, "Europe/Paris"},
                 {51.507, -0.128, "Europe/London"},
                 {40.713, -74.006, "America/New_York"},
                 {35.690, 139.692, "Asia/Tokyo"},
                 {-33.869, 151.209, "Australia/Sydney"},
                 {30.0, -40.0, "Etc/GMT+3"}, // the middle of the Atlantic
                 {0.0, -170.0, "Etc/GMT+11"},
                 {-50.0, 179.0, "Etc/GMT-12"}});
}
