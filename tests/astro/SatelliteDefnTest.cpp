// Satellite definitions: OMM texts to orbit, positions against outside
// authorities (tests/data/satellites, written by
// tools/make_satellite_fixtures.py with python3-sgp4 and python3-ephem),
// passes, footprints, ground tracks and their caches.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "astro/SatelliteDefn.h"
#include "astro/SatelliteDefnList.h"
#include "core/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

std::string ReadFixture(const std::string& strName)
{
    std::string data;
    EXPECT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / strName, data)) << strName;
    return data;
}

std::vector<std::vector<double>> ReadCsv(const std::string& strName)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(ReadFixture(strName));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// The fixture data set, initialised, by catalogue number.
class CFixtureSet {
public:
    CFixtureSet()
    {
        std::string strError;
        EXPECT_TRUE(m_list.ParseOmm(ReadFixture("fixture_omm.xml"), "Fixture", &strError)) << strError;
        for (int i = 0; i < m_list.GetCount(); ++i) {
            CSatelliteDefn* p = m_list.GetAt(i);
            EXPECT_TRUE(p->Initialise()) << p->m_strObjectName;
            m_byNumber[p->m_nNoradCatId] = p;
        }
    }
    CSatelliteDefn& Get(int nNorad) { return *m_byNumber.at(nNorad); }
    CSatelliteDefnList m_list;
    std::map<int, CSatelliteDefn*> m_byNumber;
};

void SetTexts(CSatelliteDefn& d, const std::string& strEpoch)
{
    d.m_strObjectName = "TESTSAT";
    d.m_strNoradCatId = "25544";
    d.m_strEpoch = strEpoch;
    d.m_strMeanMotion = "15.5";
    d.m_strEccentricity = "0.0007";
    d.m_strInclination = "51.64";
    d.m_strRaOfAscNode = "247.46";
    d.m_strArgOfPericenter = "130.5";
    d.m_strMeanAnomaly = "325.0";
    d.m_strBstar = "0.0003";
    d.m_strMeanMotionDot = "0.00016";
    d.m_strMeanMotionDdot = "0";
}

double AngleDiffDeg(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

} // namespace

TEST(SatelliteDefn, EpochTextsAndElementChecks)
{
    struct {
        const char* pszEpoch;
        bool bValid;
        int nYear;
        double dDay;
    } cases[] = {
        {"2024-03-01T12:00:00.000000", true, 2024, 61.5},
        {"2023-03-01T12:00:00.000000", true, 2023, 60.5},
        {"2100-03-01T00:00:00.000000", true, 2100, 60.0},
        {"2000-03-01T00:00:00.000000", true, 2000, 61.0},
        // The fraction is a decimal fraction whatever its length.
        {"2024-01-01T00:00:00.12345", true, 2024, 1.0 + 0.12345 / 86400.0},
        {"2024-01-01T00:00:00.5000000000", true, 2024, 1.0 + 0.5 / 86400.0},
        {"2024-01-01T00:00:00.1234", false, 0, 0}, // 24 characters
        {"2024-13-01T00:00:00.000000", false, 0, 0},
        {"2023-02-29T00:00:00.000000", false, 0, 0},
        {"2024-0x-01T00:00:00.000000", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        CSatelliteDefn d;
        SetTexts(d, c.pszEpoch);
        EXPECT_EQ(d.Initialise(), c.bValid) << c.pszEpoch;
        EXPECT_EQ(d.m_bValid, c.bValid) << c.pszEpoch;
        EXPECT_EQ(d.HasOrbit(), c.bValid) << c.pszEpoch;
        if (c.bValid) {
            EXPECT_EQ(d.m_nEpochYear, c.nYear) << c.pszEpoch;
            EXPECT_NEAR(d.m_dEpochDay, c.dDay, 1e-12) << c.pszEpoch;
        }
    }
    // The epoch Julian date falls in the EPOCH's year (2024-03-01 12:00);
    // numbers read the same under a comma-decimal locale.
    tvtest::ScopedLocale de("de_DE.UTF-8");
    CSatelliteDefn d;
    SetTexts(d, "2024-03-01T12:00:00.000000");
    ASSERT_TRUE(d.Initialise());
    EXPECT_EQ(d.m_dMeanMotion, 15.5);
    EXPECT_EQ(d.m_dEccentricity, 0.0007);
    EXPECT_NEAR(d.GetEpochJulianDate(), 2460371.0, 1e-9);
    EXPECT_EQ(d.m_nNoradCatId, 25544);

    // Texts that make no orbit: an empty catalogue number, non-numbers that
    // read as 0, an eccentricity of 1.
    struct {
        const char* pszWhat;
        void (*change)(CSatelliteDefn&);
    } bad[] = {
        {"empty NORAD_CAT_ID", [](CSatelliteDefn& x) { x.m_strNoradCatId.clear(); }},
        {"MEAN_MOTION not a number", [](CSatelliteDefn& x) { x.m_strMeanMotion = "abc"; }},
        {"ECCENTRICITY 1", [](CSatelliteDefn& x) { x.m_strEccentricity = "1.0"; }},
        {"negative MEAN_MOTION", [](CSatelliteDefn& x) { x.m_strMeanMotion = "-15.5"; }},
    };
    for (const auto& b : bad) {
        CSatelliteDefn x;
        SetTexts(x, "2024-03-01T12:00:00.000000");
        b.change(x);
        EXPECT_FALSE(x.Initialise()) << b.pszWhat;
        EXPECT_FALSE(x.m_bValid) << b.pszWhat;
        CSatellitePosition pos;
        EXPECT_EQ(x.GetPosition(2460371.5, 0, 0, 0, pos), orbit::ESgp4Error::NotInitialised) << b.pszWhat;
        EXPECT_EQ(x.GetNextAOS(1709294400, 0, -10, 0, 0), 0) << b.pszWhat;
        double lat[1441], lon[1441];
        EXPECT_FALSE(x.GetFootprint(1709294400, lat, lon, 1440, pos, 0, 0, 0, 0, 0)) << b.pszWhat;
    }
}

// The OMM texts reach the propagator unchanged: TEME states as python3-sgp4
// gives them for the same element sets.
TEST(SatelliteDefn, OmmElementsGiveTheReferenceOrbit)
{
    CFixtureSet set;
    ASSERT_EQ(set.m_list.GetCount(), 5);
    const CSatelliteDefn& first = *set.m_list.GetAt(0);
    EXPECT_EQ(first.m_strObjectName, "DELTA 1 DEB");
    EXPECT_EQ(first.m_strGroup, "Fixture");
    EXPECT_EQ(first.m_strCenterName, "EARTH");
    EXPECT_EQ(first.m_strOriginator, "fixture");
    EXPECT_EQ(first.m_strId, "CCSDS_OMM_VERS");
    int nRows = 0;
    for (const auto& row : ReadCsv("teme_states.csv")) {
        const CSatelliteDefn& d = set.Get(static_cast<int>(row[0]));
        const double dJd = orbit::JulianDateFromUnix(static_cast<int64_t>(row[1]));
        orbit::CEciState st;
        ASSERT_EQ(d.GetOrbit()->Propagate((dJd - d.GetEpochJulianDate()) * 1440.0, st), orbit::ESgp4Error::None);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(st.dPosKm[k], row[2 + k], 1e-3) << row[0] << " " << row[1]; // 1 m
            EXPECT_NEAR(st.dVelKmPerS[k], row[5 + k], 1e-6) << row[0] << " " << row[1];
        }
        ++nRows;
    }
    EXPECT_EQ(nRows, 20);
}

// Element sets of the last century keep the four-digit year of their EPOCH
// (tools/make_old_epoch_fixtures.py, python3-sgp4): read as 2094 or 2080 the
// same elements would stand thousands of kilometres away.
TEST(SatelliteDefn, ElementSetsOfTheLastCenturyKeepTheirYear)
{
    CSatelliteDefnList list;
    std::string strError;
    ASSERT_TRUE(list.ParseOmm(ReadFixture("old_epoch_omm.xml"), "Fixture", &strError)) << strError;
    ASSERT_EQ(list.GetCount(), 2);
    std::map<int, CSatelliteDefn*> byNumber;
    for (int i = 0; i < list.GetCount(); ++i) {
        CSatelliteDefn* p = list.GetAt(i);
        ASSERT_TRUE(p->Initialise()) << p->m_strObjectName;
        byNumber[p->m_nNoradCatId] = p;
    }
    EXPECT_EQ(byNumber.at(23333)->m_nEpochYear, 1994);
    EXPECT_EQ(byNumber.at(11801)->m_nEpochYear, 1980);
    // The epochs as Julian dates: 1994-11-01 12:00 and 1980-08-17 07:06:40.1472 UTC.
    EXPECT_NEAR(byNumber.at(23333)->GetEpochJulianDate(), 2449658.0, 1e-6);
    EXPECT_NEAR(byNumber.at(11801)->GetEpochJulianDate(), 2444468.7962980, 1e-6);
    int nRows = 0;
    for (const auto& row : ReadCsv("old_epoch_states.csv")) {
        CSatelliteDefn& d = *byNumber.at(static_cast<int>(row[0]));
        const int64_t t = static_cast<int64_t>(row[1]);
        const double dJd = orbit::JulianDateFromUnix(t);
        orbit::CEciState st;
        ASSERT_EQ(d.GetOrbit()->Propagate((dJd - d.GetEpochJulianDate()) * 1440.0, st), orbit::ESgp4Error::None);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(st.dPosKm[k], row[2 + k], 1e-3) << row[0] << " " << row[1]; // 1 m
            EXPECT_NEAR(st.dVelKmPerS[k], row[5 + k], 1e-6) << row[0] << " " << row[1];
        }
        // The map's path: a position at that instant exists.
        CSatellitePosition pos;
        EXPECT_EQ(d.GetPosition(dJd, 51.5, -0.1, 20.0, pos), orbit::ESgp4Error::None);
        ++nRows;
    }
    EXPECT_EQ(nRows, 8);
}

// Each definition's sub-point (propagation, then Bowring's latitude with one
// step more) against the iterated geodetic conversion, for the whole fixture
// catalogue: the near-Earth and deep-space sets, the sets of the last century
// and a definition without an orbit, at every fixture instant and a spread of
// instants around them.
TEST(SatelliteDefn, SubPointsAgreeWithTheIteratedConversion)
{
    CSatelliteDefnList list;
    std::string strError;
    ASSERT_TRUE(list.ParseOmm(ReadFixture("fixture_omm.xml"), "Fixture", &strError)) << strError;
    ASSERT_TRUE(list.ParseOmm(ReadFixture("old_epoch_omm.xml"), "Fixture", &strError)) << strError;
    list.Add(std::make_unique<CSatelliteDefn>()); // never initialised
    int nDeep = 0;
    for (int i = 0; i + 1 < list.GetCount(); ++i) {
        ASSERT_TRUE(list.GetAt(i)->Initialise()) << list.GetAt(i)->m_strObjectName;
        nDeep += list.GetAt(i)->GetOrbit()->IsDeepSpace();
    }
    EXPECT_GE(nDeep, 3);
    EXPECT_LE(nDeep, list.GetCount() - 3);

    std::vector<int64_t> times;
    for (const char* pszCsv : {"teme_states.csv", "old_epoch_states.csv"})
        for (const auto& row : ReadCsv(pszCsv))
            for (int k = -3; k <= 3; ++k)
                times.push_back(static_cast<int64_t>(row[1]) + k * 1777);
    int nCompared = 0;
    for (int64_t t : times) {
        const double dJd = orbit::JulianDateFromUnix(t);
        for (int i = 0; i < list.GetCount(); ++i) {
            CSatelliteDefn& d = *list.GetAt(i);
            double dLat = 0, dLon = 0;
            if (!d.HasOrbit()) {
                EXPECT_FALSE(d.GetSubPoint(t, dLat, dLon));
                continue;
            }
            orbit::CEciState st;
            const orbit::ESgp4Error e = d.GetOrbit()->Propagate((dJd - d.GetEpochJulianDate()) * 1440.0, st);
            ASSERT_EQ(d.GetSubPoint(t, dLat, dLon), e == orbit::ESgp4Error::None) << d.m_strObjectName << " " << t;
            if (e != orbit::ESgp4Error::None) continue;
            const orbit::CGeodetic g = orbit::EciToGeodetic(st, dJd);
            EXPECT_NEAR(dLat, g.dLatRad * geo::kRadToDeg, 1e-9) << d.m_strObjectName << " " << t;
            EXPECT_NEAR(std::remainder(dLon - g.dLonRad * geo::kRadToDeg, 360.0), 0.0, 1e-9)
                << d.m_strObjectName << " " << t;
            EXPECT_GT(dLon, -180.0);
            EXPECT_LE(dLon, 180.0);
            ++nCompared;
        }
    }
    EXPECT_GT(nCompared, 500);
}

// Look angles and geodetic sub-satellite points against python3-skyfield (all
// sets) and python3-ephem (near-Earth sets, with its own propagator; its
// sub-satellite latitude is geocentric and is not compared).
TEST(SatelliteDefn, LookAnglesAndSubPointsMatchOutsideAuthorities)
{
    CFixtureSet set;
    for (const char* pszFile : {"look_angles.csv", "ephem_look_angles.csv"}) {
        const bool bEphem = pszFile[0] == 'e';
        int nRows = 0;
        for (const auto& row : ReadCsv(pszFile)) {
            CSatelliteDefn& d = set.Get(static_cast<int>(row[0]));
            const int64_t t = static_cast<int64_t>(row[1]);
            CSatellitePosition pos;
            ASSERT_EQ(d.GetPosition(orbit::JulianDateFromUnix(t), row[2], row[3], row[4], pos),
                      orbit::ESgp4Error::None);
            const std::string strWhere = std::string(pszFile) + " " + std::to_string(static_cast<int>(row[0])) + " t " +
                                         std::to_string(t) + " at " + std::to_string(row[2]) + "," +
                                         std::to_string(row[3]);
            if (std::fabs(row[6]) < 89.0) { // the azimuth means little at the zenith
                EXPECT_NEAR(AngleDiffDeg(pos.m_dAzimuth, row[5]), 0.0, 0.05) << strWhere;
            }
            EXPECT_NEAR(pos.m_dElevation, row[6], 0.02) << strWhere;
            EXPECT_NEAR(pos.m_dRange / 1000.0, row[7], 0.5) << strWhere;
            EXPECT_NEAR(pos.m_dRangeRate, row[8], 0.002) << strWhere;
            EXPECT_NEAR(AngleDiffDeg(pos.m_dLongitude, row[10]), 0.0, 0.02) << strWhere;
            EXPECT_NEAR(pos.m_dAltitude / 1000.0, row[11], 0.5) << strWhere;
            EXPECT_GT(pos.m_dLongitude, -180.0);
            EXPECT_LE(pos.m_dLongitude, 180.0);
            EXPECT_EQ(pos.m_bVisible, pos.m_dElevation > 0.0);
            if (!bEphem) {
                EXPECT_NEAR(pos.m_dLatitude, row[9], 0.02) << strWhere;
                double dLat = 0, dLon = 0;
                ASSERT_TRUE(d.GetSubPoint(t, dLat, dLon));
                EXPECT_NEAR(dLat, row[9], 0.02) << strWhere;
                EXPECT_NEAR(AngleDiffDeg(dLon, row[10]), 0.0, 0.02) << strWhere;
            }
            ++nRows;
        }
        EXPECT_EQ(nRows, bEphem ? 40 : 100) << pszFile;
    }
}

// Next rise against a brute-force scan with python3-skyfield; a geostationary
// satellite below the horizon never rises, one in view is "visible" (0).
TEST(SatelliteDefn, NextAosMatchesABruteForceScan)
{
    CFixtureSet set;
    int nRises = 0, nNever = 0;
    for (const auto& row : ReadCsv("passes.csv")) {
        CSatelliteDefn& d = set.Get(static_cast<int>(row[0]));
        const int64_t t = static_cast<int64_t>(row[1]);
        const int64_t tExpected = static_cast<int64_t>(row[5]);
        CSatellitePosition pos;
        ASSERT_EQ(d.GetPosition(orbit::JulianDateFromUnix(t), row[2], row[3], row[4], pos), orbit::ESgp4Error::None);
        const int64_t tAos = d.GetNextAOS(t, row[4] / 1000.0, pos.m_dElevation, row[2], row[3]);
        const std::string strWhere = std::to_string(static_cast<int>(row[0])) + " from " + std::to_string(t);
        if (tExpected <= 0) {
            EXPECT_EQ(tAos, tExpected) << strWhere;
            nNever += tExpected < 0;
        } else {
            EXPECT_NEAR(static_cast<double>(tAos), static_cast<double>(tExpected), 1.0) << strWhere;
            ++nRises;
        }
    }
    EXPECT_GE(nRises, 15);
    EXPECT_EQ(nNever, 4);
}

// The AOS cache: an hour per element set and observer, "never rises" included.
TEST(SatelliteDefn, AosCacheIsKeyedByObserverAndRemembersNeverRises)
{
    CFixtureSet set;
    CSatelliteDefn& geo = set.Get(28626);
    const int64_t t = 1151241134;
    EXPECT_EQ(geo.GetNextAOS(t, 0.02, -5.5, 51.5, -0.1), -1);
    EXPECT_EQ(geo.GetAosSearchCount(), 1);
    EXPECT_EQ(geo.GetNextAOS(t + 600, 0.02, -5.5, 51.5, -0.1), -1);
    EXPECT_EQ(geo.GetAosSearchCount(), 1); // remembered, no new 5-day march
    EXPECT_EQ(geo.GetNextAOS(t + 3601, 0.02, -5.5, 51.5, -0.1), -1);
    EXPECT_EQ(geo.GetAosSearchCount(), 2);                  // the hour is over
    EXPECT_EQ(geo.GetNextAOS(t, 0.02, 0.0, 51.5, -0.1), 0); // up now: no search
    EXPECT_EQ(geo.GetAosSearchCount(), 2);

    CSatelliteDefn& leo = set.Get(28057);
    const int64_t t0 = 1151355304;
    const int64_t tLondon = leo.GetNextAOS(t0, 0.02, -0.83, 51.5, -0.1);
    ASSERT_GT(tLondon, t0);
    EXPECT_EQ(leo.GetNextAOS(t0 + 60, 0.02, -3.0, 51.5, -0.1), tLondon);
    EXPECT_EQ(leo.GetAosSearchCount(), 1);
    // Another observer is another search with its own answer.
    CSatellitePosition pos;
    ASSERT_EQ(leo.GetPosition(orbit::JulianDateFromUnix(t0), -33.9, 151.2, 50, pos), orbit::ESgp4Error::None);
    const int64_t tSydney = leo.GetNextAOS(t0, 0.05, pos.m_dElevation, -33.9, 151.2);
    EXPECT_EQ(leo.GetAosSearchCount(), 2);
    EXPECT_NE(tSydney, tLondon);
    // Past the cached rise: searched again.
    leo.GetNextAOS(tSydney + 1800, 0.05, -5.0, -33.9, 151.2);
    EXPECT_EQ(leo.GetAosSearchCount(), 3);
}

TEST(SatelliteDefn, FootprintGeometry)
{
    // Radius for a minimum elevation: acos(R cos e / (R + h)) - e.
    EXPECT_NEAR(CSatelliteDefn::FootprintRadiusDeg(420000, 0), 20.2455, 1e-4);
    EXPECT_NEAR(CSatelliteDefn::FootprintRadiusDeg(420000, 10), 12.4872, 1e-4);
    EXPECT_NEAR(CSatelliteDefn::FootprintRadiusDeg(35786000, 0), 81.2995, 1e-4);
    EXPECT_EQ(CSatelliteDefn::FootprintRadiusDeg(420000, 90), 0.0);
    EXPECT_EQ(CSatelliteDefn::FootprintRadiusDeg(-5000, 0), 0.0); // below the surface
    EXPECT_NEAR(CSatelliteDefn::PolarisationTiltDeg(51.5, -0.1, 13.0), -10.22, 0.005);
    EXPECT_TRUE(std::isfinite(CSatelliteDefn::PolarisationTiltDeg(0.0, 10.0, 10.0)));
    EXPECT_NEAR(std::fabs(CSatelliteDefn::PolarisationTiltDeg(0.0, 0.0, 20.0)), 90.0, 1e-9);

    CFixtureSet set;
    CSatelliteDefn& d = set.Get(28057);
    const int64_t t = 1151347924; // over the equator
    std::vector<double> lat(1441), lon(1441);
    CSatellitePosition pos;
    ASSERT_TRUE(d.GetFootprint(t, lat.data(), lon.data(), 1440, pos, 51.5, -0.1, 20, 0, 10));
    EXPECT_EQ(pos.m_tTime, t);
    EXPECT_EQ(pos.m_dTilt, CSatelliteDefn::PolarisationTiltDeg(51.5, -0.1, pos.m_dLongitude));
    EXPECT_EQ(lat[1440], lat[0]);
    EXPECT_EQ(lon[1440], lon[0]);
    EXPECT_NEAR(pos.m_dLatitude, 0.0, 0.1);
    EXPECT_GT(lat[0], pos.m_dLatitude); // point 0 due north
    EXPECT_NEAR(AngleDiffDeg(lon[0], pos.m_dLongitude), 0.0, 1e-9);
    // Every point lies at the radius from the sub-satellite point.
    const double dRadius = CSatelliteDefn::FootprintRadiusDeg(pos.m_dAltitude, 10);
    const double r = M_PI / 180.0;
    for (int i = 0; i < 1440; i += 37) {
        const double c =
            std::sin(lat[i] * r) * std::sin(pos.m_dLatitude * r) +
            std::cos(lat[i] * r) * std::cos(pos.m_dLatitude * r) * std::cos((lon[i] - pos.m_dLongitude) * r);
        EXPECT_NEAR(std::acos(c) / r, dRadius, 1e-6) << i;
        EXPECT_GT(lon[i], -180.0);
        EXPECT_LE(lon[i], 180.0);
    }
    // A longitude offset shifts every point; the cached answer is the same.
    std::vector<double> lat2(1441), lon2(1441);
    ASSERT_TRUE(d.GetFootprint(t, lat2.data(), lon2.data(), 1440, pos, 51.5, -0.1, 20, 30.0, 10));
    EXPECT_NEAR(AngleDiffDeg(lon2[100], lon[100] - 30.0), 0.0, 1e-9);
    ASSERT_TRUE(d.GetFootprint(t, lat2.data(), lon2.data(), 1440, pos, 51.5, -0.1, 20, 30.0, 10));
    EXPECT_NEAR(AngleDiffDeg(lon2[100], lon[100] - 30.0), 0.0, 1e-9);
    // Minimum elevation 90: every point on the sub-satellite point.
    ASSERT_TRUE(d.GetFootprint(t, lat2.data(), lon2.data(), 1440, pos, 51.5, -0.1, 20, 0.0, 90));
    EXPECT_NEAR(lat2[700], pos.m_dLatitude, 1e-9);
    EXPECT_NEAR(AngleDiffDeg(lon2[700], pos.m_dLongitude), 0.0, 1e-9);
}

TEST(SatelliteDefn, GroundTrackWindowsAndLimits)
{
    CFixtureSet set;
    CSatelliteDefn& d = set.Get(6251);
    const int64_t t = 1151264803 + 3600;
    std::vector<double> lat(2000), lon(2000);
    std::vector<int> vis(2000);
    // after < -before: nothing; a step of 0 or less: nothing.
    EXPECT_EQ(d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 2000, 100, -200, 10, 51.5, -0.1, 20), 0);
    EXPECT_EQ(d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 2000, 600, 600, 0, 51.5, -0.1, 20), 0);
    EXPECT_EQ(d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 2000, 600, 600, -10, 51.5, -0.1, 20), 0);
    // A step larger than the window: one point, at t - before.
    ASSERT_EQ(d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 2000, 600, 600, 5000, 51.5, -0.1, 20), 1);
    double dLat, dLon;
    ASSERT_TRUE(d.GetSubPoint(t - 600, dLat, dLon));
    EXPECT_NEAR(lat[0], dLat, 1e-9);
    EXPECT_NEAR(lon[0], dLon, 1e-9);
    // At most the maximum.
    EXPECT_EQ(d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 50, 3600, 3600, 10, 51.5, -0.1, 20), 50);
    // The full window, then the same from the cache, matches fresh sub-points.
    const int n = d.GetGroundTrack(t, lat.data(), lon.data(), vis.data(), 2000, 3600, 3600, 60, 51.5, -0.1, 20);
    ASSERT_EQ(n, 121);
    std::vector<double> lat2(2000), lon2(2000);
    std::vector<int> vis2(2000);
    ASSERT_EQ(d.GetGroundTrack(t, lat2.data(), lon2.data(), vis2.data(), 2000, 3600, 3600, 60, 51.5, -0.1, 20), n);
    for (int i = 0; i < n; i += 10) {
        EXPECT_EQ(lat2[i], lat[i]);
        ASSERT_TRUE(d.GetSubPoint(t - 3600 + 60 * i, dLat, dLon));
        EXPECT_NEAR(lat[i], dLat, 1e-9);
        EXPECT_NEAR(lon[i], dLon, 1e-9);
    }
    // Visible flags belong to the observer asked for, not to the one cached.
    int nLondon = 0, nSydney = 0;
    for (int i = 0; i < n; ++i)
        nLondon += vis[i];
    ASSERT_EQ(d.GetGroundTrack(t, lat2.data(), lon2.data(), vis2.data(), 2000, 3600, 3600, 60, -33.9, 151.2, 50), n);
    for (int i = 0; i < n; ++i) {
        CSatellitePosition pos;
        ASSERT_EQ(d.GetPosition(orbit::JulianDateFromUnix(t - 3600 + 60 * i), -33.9, 151.2, 50, pos),
                  orbit::ESgp4Error::None);
        EXPECT_EQ(vis2[i], pos.m_bVisible ? 1 : 0) << i;
        nSydney += vis2[i];
    }
    EXPECT_NE(nLondon, nSydney);
}

// A decayed satellite answers with a status, never NaN, and never ends the
// program: no position, no footprint, no ground-track points, no rise.
TEST(SatelliteDefn, DecayedSatelliteIsSkipped)
{
    CSatelliteDefn d;
    // SL-14 DEB of the verification set: re-enters within 440 minutes.
    d.m_strObjectName = "SL-14 DEB";
    d.m_strNoradCatId = "29141";
    d.m_strEpoch = "2006-06-19T06:25:41.242080";
    d.m_strMeanMotion = "15.93343074";
    d.m_strEccentricity = "0.0015848";
    d.m_strInclination = "82.4288";
    d.m_strRaOfAscNode = "273.4882";
    d.m_strArgOfPericenter = "277.2124";
    d.m_strMeanAnomaly = "83.9133";
    d.m_strBstar = "0.13519";
    d.m_strMeanMotionDot = "0.99999999";
    d.m_strMeanMotionDdot = "0";
    ASSERT_TRUE(d.Initialise());
    const int64_t tEpoch = 1150698341;
    const int64_t tLate = tEpoch + 600 * 60;
    CSatellitePosition pos;
    EXPECT_EQ(d.GetPosition(orbit::JulianDateFromUnix(tEpoch), 0, 0, 0, pos), orbit::ESgp4Error::None);
    EXPECT_NE(d.GetPosition(orbit::JulianDateFromUnix(tLate), 51.5, 0, 0, pos), orbit::ESgp4Error::None);
    EXPECT_FALSE(pos.m_bVisible);
    double dLat = 0, dLon = 0;
    EXPECT_FALSE(d.GetSubPoint(tLate, dLat, dLon));
    std::vector<double> lat(1441, 7.0), lon(1441, 7.0);
    EXPECT_FALSE(d.GetFootprint(tLate, lat.data(), lon.data(), 1440, pos, 51.5, 0, 0, 0, 0));
    EXPECT_EQ(lat[0], 7.0);
    std::vector<int> vis(200);
    EXPECT_EQ(d.GetGroundTrack(tLate, lat.data(), lon.data(), vis.data(), 200, 600, 600, 60, 51.5, 0, 0), 0);
    EXPECT_EQ(d.GetNextAOS(tEpoch + 400 * 60, 0, -30.0, 51.5, 0), -1);
}

TEST(SatelliteDefn, CopyKeepsCachesOnlyForTheSameName)
{
    CFixtureSet set;
    CSatelliteDefn& src = set.Get(28057);
    CSatelliteDefn copy;
    copy.Copy(src, true);
    EXPECT_FALSE(copy.HasOrbit());
    EXPECT_TRUE(copy.m_bValid); // the flag is copied; the orbit is not
    CSatellitePosition pos;
    EXPECT_EQ(copy.GetPosition(2453900.5, 0, 0, 0, pos), orbit::ESgp4Error::NotInitialised);
    ASSERT_TRUE(copy.Initialise());
    const int64_t t0 = 1151355304;
    ASSERT_GT(copy.GetNextAOS(t0, 0.02, -0.83, 51.5, -0.1), t0);
    ASSERT_EQ(copy.GetAosSearchCount(), 1);

    // Same name: the AOS cache survives the copy and the new Initialise.
    copy.Copy(src, true);
    ASSERT_TRUE(copy.Initialise());
    copy.GetNextAOS(t0 + 10, 0.02, -0.83, 51.5, -0.1);
    EXPECT_EQ(copy.GetAosSearchCount(), 1);

    // Another name: the caches go.
    copy.Copy(set.Get(6251), false);
    EXPECT_EQ(copy.m_strObjectName, "DELTA 1 DEB");
    copy.Copy(src, false);
    ASSERT_TRUE(copy.Initialise());
    copy.GetNextAOS(t0 + 10, 0.02, -0.83, 51.5, -0.1);
    EXPECT_EQ(copy.GetAosSearchCount(), 2);

    // Copying onto itself keeps the texts and drops the orbit.
    copy.Copy(copy, false);
    EXPECT_EQ(copy.m_strObjectName, "CBERS 2");
    EXPECT_FALSE(copy.HasOrbit());
}
