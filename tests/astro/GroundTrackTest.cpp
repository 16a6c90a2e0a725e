// A ground track kept from second to second equals the same track computed
// afresh at every second, whichever way the time moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/GroundTrack.h"
#include "astro/SatelliteDefnList.h"
#include "core/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

constexpr int64_t kStart = 1151280000; // 2006-06-26 00:00 UTC, near the fixture's epochs

class GroundTrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string data;
        ASSERT_TRUE(ReadFileBytes(tvtest::DataDir() / "satellites" / "fixture_omm.xml", data));
        ASSERT_TRUE(m_list.ParseOmm(data, "Fixture"));
        for (int i = 0; i < m_list.GetCount(); ++i)
            ASSERT_TRUE(m_list.GetAt(i)->Initialise());
    }
    const CSatelliteDefn& Find(const std::string& strName)
    {
        for (int i = 0; i < m_list.GetCount(); ++i)
            if (m_list.GetAt(i)->m_strObjectName == strName) return *m_list.GetAt(i);
        ADD_FAILURE() << strName;
        return *m_list.GetAt(0);
    }
    CSatelliteDefnList m_list;
};

struct CObserver {
    double dLat, dLon, dAlt;
};

// The kept track's points against a fresh computation, bit for bit.
::testing::AssertionResult SameAsFresh(const CGroundTrack& track, const CSatelliteDefn& defn, int64_t t, int nBefore,
                                       int nAfter, int nStep, const CObserver& obs)
{
    const std::vector<CGroundTrack::CPoint> fresh =
        CGroundTrack::Compute(defn, t, nBefore, nAfter, nStep, obs.dLat, obs.dLon, obs.dAlt);
    if (track.GetCount() != static_cast<int>(fresh.size()))
        return ::testing::AssertionFailure() << "t " << t << ": " << track.GetCount() << " points, fresh "
                                             << fresh.size();
    for (size_t k = 0; k < fresh.size(); ++k) {
        if (track.GetLat()[k] != fresh[k].dLatDeg || track.GetLon()[k] != fresh[k].dLonDeg ||
            track.GetVisible()[k] != (fresh[k].bVisible ? 1 : 0))
            return ::testing::AssertionFailure() << "t " << t << ": point " << k << " differs";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(GroundTrackTest, KeptTrackEqualsFreshTrackEverySecondOfAnHour)
{
    struct Case {
        const char* pszName;
        int nBefore, nAfter, nStep;
    } cases[] = {
        {"CBERS 2", 608, 7300, 10},      // near Earth, the main track of one pass
        {"CBERS 2", 608, 1520, 20},      // near Earth, an other satellite's track
        {"MOLNIYA 2-14", 4290, 10725, 50}, // deep space (12 h orbit)
        {"XM-3", 8616, 21540, 100},      // geostationary
    };
    const CObserver home{51.5, -0.1, 20.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CSatelliteDefn& defn = Find(c.pszName);
        CGroundTrack track;
        for (int64_t t = kStart; t < kStart + 3600; ++t) {
            ASSERT_TRUE(track.Update(defn, t, c.nBefore, c.nAfter, c.nStep, home.dLat, home.dLon, home.dAlt));
            ASSERT_TRUE(SameAsFresh(track, defn, t, c.nBefore, c.nAfter, c.nStep, home));
        }
        // One whole computation; after it about one grid point and the two
        // ends a second.
        EXPECT_EQ(track.GetFullComputations(), 1);
        const int nPoints = (c.nBefore + c.nAfter) / c.nStep + 2;
        EXPECT_LE(track.GetPointComputations(), nPoints + 3599 * 2 + 3600 / c.nStep + 2);
    }
}

TEST_F(GroundTrackTest, JumpsAndNewKeysStillGiveTheFreshTrack)
{
    const CSatelliteDefn& leo = Find("CBERS 2");
    const CSatelliteDefn& deep = Find("MOLNIYA 2-14");
    CGroundTrack track;
    struct Step {
        const CSatelliteDefn* pDefn;
        int64_t t;
        int nBefore, nAfter, nStep;
        CObserver obs;
        bool bFull; // a whole computation expected
    } steps[] = {
        {&leo, kStart, 600, 7000, 10, {51.5, -0.1, 20}, true},
        {&leo, kStart + 1, 600, 7000, 10, {51.5, -0.1, 20}, false},
        {&leo, kStart - 5, 600, 7000, 10, {51.5, -0.1, 20}, false},      // back a little: the kept points serve
        {&leo, kStart + 100000, 600, 7000, 10, {51.5, -0.1, 20}, true},  // far ahead: nothing kept fits
        {&leo, kStart + 100001, 600, 7000, 10, {-33.9, 151.2, 50}, true}, // another observer
        {&leo, kStart + 100002, 600, 7000, 20, {-33.9, 151.2, 50}, true}, // another step
        {&leo, kStart + 100003, 600, 9000, 20, {-33.9, 151.2, 50}, true}, // another span
        {&deep, kStart + 100004, 600, 9000, 20, {-33.9, 151.2, 50}, true}, // another satellite
        {&deep, kStart + 100004, 600, 9000, 20, {-33.9, 151.2, 50}, false}, // the same second
        {&deep, kStart + 100030, 0, 0, 20, {-33.9, 151.2, 50}, true},      // a track of one point
    };
    int nFull = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t - kStart);
        ASSERT_TRUE(track.Update(*s.pDefn, s.t, s.nBefore, s.nAfter, s.nStep, s.obs.dLat, s.obs.dLon, s.obs.dAlt));
        EXPECT_TRUE(SameAsFresh(track, *s.pDefn, s.t, s.nBefore, s.nAfter, s.nStep, s.obs));
        nFull += s.bFull ? 1 : 0;
        EXPECT_EQ(track.GetFullComputations(), nFull);
    }
    EXPECT_EQ(track.GetCount(), 1);
    // Refused: no step, a negative span, no orbit.
    EXPECT_FALSE(track.Update(leo, kStart, 600, 600, 0, 0, 0, 0));
    EXPECT_EQ(track.GetCount(), 0);
    EXPECT_FALSE(track.Update(leo, kStart, -1, 600, 10, 0, 0, 0));
    CSatelliteDefn empty;
    EXPECT_FALSE(track.Update(empty, kStart, 600, 600, 10, 0, 0, 0));
}

TEST_F(GroundTrackTest, SecondsWithoutAPositionAreLeftOut)
{
    // Far past the fixture's epochs the near-Earth set has decayed: the
    // track keeps only the seconds that have a position, as a fresh one does.
    const CSatelliteDefn& leo = Find("CBERS 2");
    CGroundTrack track;
    const int64_t tLate = kStart + 400LL * 365 * 86400;
    ASSERT_TRUE(track.Update(leo, tLate, 600, 600, 60, 51.5, 0, 0));
    EXPECT_TRUE(SameAsFresh(track, leo, tLate, 600, 600, 60, {51.5, 0, 0}));
}
