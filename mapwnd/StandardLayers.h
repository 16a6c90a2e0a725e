#pragma once
// The map layers of the rectangular map built over the layer view: borders,
// time zones, CQ and ITU zones with their captions, the Maidenhead grid, the
// Sun and Moon markers, the call-sign prefixes, and the azimuthal
// equidistant view. One object owns them (and the shape sets they draw) and
// installs them into a map window's slots; the window calls each slot only
// when its option is on.
//
// UI thread only, like the map window.
#include <filesystem>
#include <memory>

#include "mapwnd/AzimuthalMap.h"
#include "mapwnd/BorderLayer.h"
#include "mapwnd/MaidenheadLayer.h"
#include "mapwnd/PrefixLayer.h"
#include "mapwnd/ShapeFile.h"
#include "mapwnd/SunMoonLayer.h"
#include "mapwnd/TimeZoneLayer.h"
#include "mapwnd/ZoneLayer.h"

class CTerravaneWnd;

class CStandardLayers {
public:
    CStandardLayers();

    // The folder the shapes, the zone files and the country database are
    // read from (default: the program folder).
    void SetDataFolder(const std::filesystem::path& folder);

    // Reads the three shape sets (a start-up step; the layers also read them
    // on first use). A set that cannot be read is logged and left empty.
    void LoadShapes();

    // Installs every layer into the window's slots. The object must outlive
    // the window's drawing.
    void Install(CTerravaneWnd& wnd);

    CNaturalEarthShapes m_countries;
    CNaturalEarthShapes m_states;
    CShapeFile m_timeZones;
    CBorderLayer m_borders;
    CTimeZoneLayer m_timeZoneLayer;
    CZoneLayer m_cqZones{kCQZoneStyle};
    CZoneLayer m_ituZones{kITUZoneStyle};
    CMaidenheadLayer m_grid;
    CSunMoonLayer m_sunMoon;
    CPrefixLayer m_prefixes;
    CAzimuthalMap m_azimuthal;

private:
    std::filesystem::path m_folder;
    bool m_bShapesLoaded = false;
};
