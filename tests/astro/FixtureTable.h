#pragma once
// Reads the reference tables in tests/data/astro: comma-separated rows of
// source, tolerance, kind and numbers, written by tools/gen_astro_fixtures.py.
#include <charconv>
#include <cstdint>
#include <ctime>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/AstroTime.h"
#include "support/TestSupport.h"

namespace astrotest {

struct CFixtureRow {
    std::string strSource;
    double dTolerance = 0.0;
    std::string strKind;
    std::vector<double> vdValues;
    int nLine = 0;
};

inline double ParseNumber(const std::string& s)
{
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    double d = 0.0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec != std::errc()) return std::numeric_limits<double>::quiet_NaN();
    return d;
}

// The rows of one file whose kind is strKind.
inline std::vector<CFixtureRow> ReadFixture(const std::string& strFile, const std::string& strKind)
{
    std::vector<CFixtureRow> rows;
    std::ifstream in(tvtest::DataDir() / "astro" / strFile);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        ++nLine;
        if (line.empty() || line[0] == '#' || line.rfind("source,", 0) == 0) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, ','))
            fields.push_back(f);
        if (fields.size() < 4 || fields[2] != strKind) continue;
        CFixtureRow row;
        row.strSource = fields[0];
        row.dTolerance = ParseNumber(fields[1]);
        row.strKind = fields[2];
        for (size_t i = 3; i < fields.size(); ++i)
            row.vdValues.push_back(ParseNumber(fields[i]));
        row.nLine = nLine;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Seconds since 1970 of a UTC calendar time, and its broken-down form.
inline std::tm MakeTm(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

inline int64_t TimeOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return TimeFromUtcTm(MakeTm(y, mo, d, h, mi, s));
}

// Difference of two angles in degrees, in -180..180.
inline double AngleDiffDeg(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

} // namespace astrotest
