#pragma once
// The standard SGP4 verification set (tests/data/sgp4/SGP4-VER.TLE, see its
// README): each element set with the run the reference program makes of it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orbit/Sgp4.h"
#include "support/TestSupport.h"

namespace orbit::test {

struct CCase {
    std::string strLine1, strLine2;
    double dStart = 0, dStop = 0, dStep = 0;
    COrbitElements elements;
};

inline std::vector<CCase> ReadCases()
{
    std::ifstream in(tvtest::DataDir() / "sgp4" / "SGP4-VER.TLE");
    std::vector<CCase> cases;
    std::string line, line1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("1 ", 0) == 0)
            line1 = line;
        else if (line.rfind("2 ", 0) == 0) {
            CCase c;
            c.strLine1 = line1;
            c.strLine2 = line.substr(0, 69);
            std::istringstream rest(line.substr(69));
            rest >> c.dStart >> c.dStop >> c.dStep;
            std::string strError;
            EXPECT_TRUE(ParseTwoLineElements(c.strLine1, c.strLine2, c.elements, &strError)) << strError << line;
            cases.push_back(c);
        }
    }
    return cases;
}

inline // The times of one run: epoch, then start to stop by step (stop included).
    std::vector<double>
    RunTimes(const CCase& c)
{
    std::vector<double> times{0.0};
    double t = c.dStart;
    if (std::fabs(t) > 1.0e-8) t -= c.dStep;
    while (t < c.dStop) {
        t += c.dStep;
        if (t > c.dStop) t = c.dStop;
        times.push_back(t);
    }
    return times;
}

} // namespace orbit::test
