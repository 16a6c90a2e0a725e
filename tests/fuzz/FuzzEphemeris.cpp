// Quorand's ephemeris record file ("JPLEPH_Records.xml"): loaded, then asked
// for the Moon's place at an instant the input names.
#include <cstring>

#include "ephemeris/QuorandApp.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    CQuorandApp app;
    app.LoadEphemerisRecords(fuzz::WriteInput(sv, "JPLEPH_Records.xml"));
    if (!app.m_bLoaded) return 0;
    // The first loaded record's instant and a few around the window's ends.
    std::int64_t tStart = 0, tEnd = 0;
    CQuorandApp::WindowFor(tStart, tEnd);
    std::int64_t tFirst = 0;
    if (nSize >= 8) std::memcpy(&tFirst, pData + nSize - 8, 8);
    for (const std::int64_t t : {tStart, tEnd, tStart + 86400 * 365, tFirst}) {
        double dDec = 0.0, dDistance = 0.0, dRa = 0.0;
        app.ComputeMoonPlace(t, 52.0, 0.5, 100.0, &dDec, &dDistance, &dRa);
    }
    return 0;
}
