// Live data: space-weather and aurora texts, DX-spot messages (as the worker
// checks them on arrival and as the map reads them) and rotator controller
// replies.
#include "feeds/AuroraData.h"
#include "feeds/DXSpotStore.h"
#include "feeds/RotatorProtocols.h"
#include "feeds/SpaceWeather.h"
#include "mapwnd/DXSpotRecords.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    const CStringArray aLines = fuzz::Lines(sv);
    CSpaceWeather weather;
    weather.ParseDGD(aLines, 0);
    weather.ParseDGD(aLines, 1);
    weather.ParseDSD(aLines, nullptr);
    weather.ParseDST(aLines, nullptr);
    weather.ParseWWV(aLines, 2, {}, nullptr);
    CAuroraData aurora;
    aurora.Parse(aLines, [](const std::string&) {});
    const CSpotCheck check = CheckSpotMessage(sv);
    if (check.eResult == CSpotCheck::EResult::Stored) check.GetKey();
    CDXSpotRecord record;
    ParseSpotRecord(sv, record);
    for (int nProtocol = 0; nProtocol < 5; ++nProtocol)
        CProtocolBase::ParseGS232Azimuth(nProtocol, sv);
    CProtocolBase::ParseDCU1Azimuth(sv);
    return 0;
}
