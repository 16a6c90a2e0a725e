// The library's two exports, with C linkage and default visibility; every
// other symbol stays inside the library (see quorand.map).
#include <cstdint>
#include <cstdio>
#include <string>

#include "ephemeris/QuorandApp.h"

#define QUORAND_EXPORT extern "C" __attribute__((visibility("default")))

// The Moon's apparent topocentric place: declination (degrees), distance
// (astronomical units) and right ascension (hours, equinox of date) for a UTC
// time (seconds since 1970) and an observer (degrees, metres). 1 with the
// three values written; 0 with them untouched. Calls must not overlap.
QUORAND_EXPORT int MoonNovasInfo(std::int64_t tUtc, double dLatDeg, double dLonDeg, double dHeightM, double* pdDecDeg,
                                 double* pdDistanceAu, double* pdRaHours)
{
    try {
        CQuorandApp& app = TheQuorandApp();
        app.EnsureLoaded();
        return app.ComputeMoonPlace(tUtc, dLatDeg, dLonDeg, dHeightM, pdDecDeg, pdDistanceAu, pdRaHours);
    } catch (...) {
        return 0;
    }
}

// Developer tool: writes "JPLEPH_Records.xml" in the current folder from the
// JPL binary ephemeris "JPLEPH" there, records nFirst..nLast (JPL numbering,
// 3 is the first data record). Says on stderr why when nothing was written.
QUORAND_EXPORT void MoonNovasBuildXML(int nFirst, int nLast)
{
    try {
        std::string strError;
        if (!CQuorandApp::BuildRecordFile("JPLEPH", "JPLEPH_Records.xml", nFirst, nLast, strError))
            std::fprintf(stderr, "MoonNovasBuildXML: %s\n", strError.c_str());
    } catch (...) {
        std::fprintf(stderr, "MoonNovasBuildXML: failed\n");
    }
}
