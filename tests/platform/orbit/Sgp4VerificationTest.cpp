// The propagator against the standard SGP4 verification vectors
// (tests/data/sgp4, see its README): every printed state must match within
// 1 mm and 1e-6 km/s, and every time the reference run skipped must
// come back as an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orbit/Sgp4.h"
#include "platform/orbit/VerificationCases.h"
#include "support/TestSupport.h"

using namespace orbit;
using namespace orbit::test;

namespace {

struct CRow {
    double dMinutes;
    double r[3], v[3];
};

std::vector<std::vector<CRow>> ReadExpected()
{
    std::ifstream in(tvtest::DataDir() / "sgp4" / "tcppver.out");
    std::vector<std::vector<CRow>> sections;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            sections.emplace_back();
            continue;
        }
        std::istringstream s(line);
        CRow row{};
        if (s >> row.dMinutes >> row.r[0] >> row.r[1] >> row.r[2] >> row.v[0] >> row.v[1] >> row.v[2])
            sections.back().push_back(row);
    }
    return sections;
}

} // namespace

// The reference run prints epoch, then start to stop by step, and ends at the
// first error. Element set 33334 fails already at set-up (its epoch line in the
// reference is left over from the set before it).
TEST(Sgp4Verification, EveryCaseMatchesTheReferenceRun)
{
    const std::vector<CCase> cases = ReadCases();
    const std::vector<std::vector<CRow>> expected = ReadExpected();
    ASSERT_EQ(cases.size(), 33u);
    ASSERT_EQ(expected.size(), cases.size());
    const double kPosTolKm = 1e-6; // 1 mm
    const double kVelTolKmPerS = 1e-6;
    double dMaxPos = 0, dMaxVel = 0;
    int nCompared = 0;
    std::map<int, ESgp4Error> errors; // catalogue number -> error that ended the run
    for (size_t i = 0; i < cases.size(); ++i) {
        const CCase& c = cases[i];
        SCOPED_TRACE(c.strLine1);
        CSgp4 sgp4;
        const ESgp4Error eInit = sgp4.Init(c.elements);
        if (eInit != ESgp4Error::None) {
            errors[c.elements.nCatalogNumber] = eInit;
            EXPECT_FALSE(sgp4.IsValid());
            CEciState st;
            EXPECT_EQ(sgp4.Propagate(0.0, st), ESgp4Error::NotInitialised);
            continue;
        }
        size_t nRow = 0;
        for (double t : RunTimes(c)) {
            CEciState st;
            const ESgp4Error e = sgp4.Propagate(t, st);
            if (nRow == expected[i].size()) {
                // The reference run ended here: so must ours.
                EXPECT_NE(e, ESgp4Error::None) << "t " << t;
                errors[c.elements.nCatalogNumber] = e;
                break;
            }
            const CRow& row = expected[i][nRow++];
            ASSERT_NEAR(row.dMinutes, t, 1e-6);
            ASSERT_EQ(e, ESgp4Error::None) << "t " << t;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(st.dPosKm[k], row.r[k], kPosTolKm) << "t " << t;
                EXPECT_NEAR(st.dVelKmPerS[k], row.v[k], kVelTolKmPerS) << "t " << t;
                dMaxPos = std::max(dMaxPos, std::fabs(st.dPosKm[k] - row.r[k]));
                dMaxVel = std::max(dMaxVel, std::fabs(st.dVelKmPerS[k] - row.v[k]));
            }
            ++nCompared;
        }
        EXPECT_EQ(nRow, expected[i].size());
    }
    EXPECT_GT(nCompared, 600);
    // The runs that end early, with the reason each one ends.
    const std::map<int, ESgp4Error> expectedErrors = {
        {20413, ESgp4Error::Decayed},          // second run, after 1844340 min
        {22312, ESgp4Error::MeanEccentricity}, // drag drives e past 1
        {28350, ESgp4Error::MeanEccentricity}, // perigee 127 km, re-enters
        {28872, ESgp4Error::Decayed},          // sub-orbital, lost in 50 min
        {29141, ESgp4Error::Decayed},          // last stage of decay
        {33333, ESgp4Error::SemiLatusRectum},  {33334, ESgp4Error::PerturbedEccentricity}, // fails at set-up
    };
    EXPECT_EQ(errors, expectedErrors);
    RecordProperty("MaxPositionErrorKm", std::to_string(dMaxPos));
    RecordProperty("MaxVelocityErrorKmPerS", std::to_string(dMaxVel));
    std::printf("max deviation: %.3g km, %.3g km/s over %d states\n", dMaxPos, dMaxVel, nCompared);
}
