// Map data read from files: the country database, zone outlines (KML),
// world cities and outline shapefiles.
#include "core/WorldCities.h"
#include "mapwnd/CountryDatabase.h"
#include "mapwnd/ShapeFile.h"
#include "mapwnd/ZoneLayer.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::QuietLog();
    const std::string_view sv = fuzz::Bytes(pData, nSize);
    CCountryDatabase countries;
    countries.ParseXml(sv);
    CZoneData zones;
    ParseZoneKml(sv, 3, zones);
    CWorldCitiesTable cities;
    cities.Parse(sv);
    // A shapefile and its index from the two halves of the input.
    CShapeFile shapes;
    shapes.ReadFromMemory(sv.substr(0, sv.size() / 2), sv.substr(sv.size() / 2));
    return 0;
}
