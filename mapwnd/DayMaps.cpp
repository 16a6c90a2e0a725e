/*
 * Holds the table of built-in day maps and answers lookups over it by ribbon button id or by
 * stored value. Each lookup is a linear scan that returns the first match or null.
 */
#include "mapwnd/DayMaps.h"

namespace {

// "Map 1" of Maps In Minutes is value 18 and "Map 2" value 17: the values
// are stored in layouts, so they stay crossed.
constexpr SDayMap kDayMaps[] = {
    {413, "ID_MAP_MIM_002", 18, 414, nullptr},
    {412, "ID_MAP_MIM_001", 17, 363, nullptr},
    {337, "ID_MAP_NAT_EARTH_1_LARGE", 5, 0, "LargeTerravaneNE1.jpg"},
    {338, "ID_MAP_NAT_EARTH_2_LARGE", 6, 0, "LargeTerravaneNE2.jpg"},
    {339, "ID_MAP_NAT_EARTH_3_LARGE", 7, 0, "LargeTerravaneNE3.jpg"},
    {340, "ID_NASA_ALBEDO", 8, 0, "NASA Albedo.jpg"},
    {341, "ID_NASA_BLUE_MARBLE", 9, 0, "NASA Blue Marble.jpg"},
    {342, "ID_NASA_POPULATION", 10, 0, "NASA Population.jpg"},
    {343, "ID_NASA_TOPOGRAPHY", 11, 0, "NASA Topography.jpg"},
    {344, "ID_NASA_VEGETATION", 12, 0, "NASA Vegetation.jpg"},
    {355, "ID_MAP_EXPLORER_BASE", 13, 0, "NASA Explorer Base.jpg"},
    {372, "ID_MAP_WIKI_COMMON_ELEVATION", 14, 0, "Commons_Elevation.jpg"},
    {373, "ID_MAP_WIKI_COMMON_ETOPO", 15, 0, "Commons_Etopo_ice_low.jpg"},
    {374, "ID_MAP_WIKI_COMMON_TOPOGRAPHIC", 16, 0, "Commons_Topographic.jpg"},
    {328, "ID_MAP_BLACK_MARBLE", 4, 0, "BlackMarble.jpg"},
    {32826, "ID_MAP_NIGHT_LIGHTS", 3, 0, "Night-Lights-Defaults.jpg"},
    {428, "ID_MAP_DETAILED_PHYSICAL_GREEN", 21, 0, "Detailed_Physical_Green.jpg"},
    // No button: the defaults and stored layouts only.
    {0, "", 0, 0, "DefaultTerravaneNE1.jpg"},
    {0, "", 1, 0, "DefaultTerravaneNE2.jpg"},
    {0, "", 2, 0, "DefaultTerravaneNE3.jpg"},
};

} // namespace

std::span<const SDayMap> GetDayMaps()
{
    // The span covers the whole static array, so pointers into it stay valid for the program's
    // life.
    return kDayMaps;
}

const SDayMap* FindDayMapById(int nId)
{
    // Id 0 means no button and three entries carry it, so 0 is answered with null rather than the
    // first of them.
    if (nId == 0) return nullptr;
    for (const SDayMap& map : kDayMaps)
        if (map.nId == nId) return &map;
    return nullptr;
}

const SDayMap* FindDayMapByValue(int nValue)
{
    // Values are distinct in the table, so the first match is the only one; a value not listed,
    // such as 19 or 20, gives null.
    for (const SDayMap& map : kDayMaps)
        if (map.nValue == nValue) return &map;
    return nullptr;
}
