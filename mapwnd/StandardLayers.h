#pragma once
// The map layers of the rectangular map built over the layer view: borders,
// time zones, CQ and ITU zones with their captions, the Maidenhead grid, the
// Sun and Moon markers, the call-sign prefixes, and the azimuthal
// equidistant view. One object owns them and
// installs them into a map window's slots; the window calls each slot only
// when its option is on. The shapes are the program's (handed to the window).
//
// UI thread only, like the map window (BuildLinesAhead aside).
#include <filesystem>
#include <cstdint>
#include <memory>

#include "mapwnd/AzimuthalMap.h"
#include "mapwnd/BorderLayer.h"
#include "mapwnd/MaidenheadLayer.h"
#include "mapwnd/PrefixLayer.h"
#include "mapwnd/SunMoonLayer.h"
#include "mapwnd/TimeZoneLayer.h"
#include "mapwnd/ZoneLayer.h"

class COptions;
class CTerravaneWnd;

class CStandardLayers {
public:
    // The folder the zone files are read from (default: the program folder).
    void SetDataFolder(const std::filesystem::path& folder);

    // Installs every layer into the window's slots; the slots share the
    // object (made here when none is handed in), so it lives as long as
    // they do. The layers read the shapes the window was given (SetShapes).
    static std::shared_ptr<CStandardLayers> Install(CTerravaneWnd& wnd,
                                                    std::shared_ptr<CStandardLayers> pLayers = nullptr);

    // Builds the border and time-zone lines of the flat map's first view in
    // a window of that size (DIPs) with those options, before the window
    // exists (on any thread, while nothing else uses this object). A zoomed
    // first view follows its centre: nothing is built then, and false is
    // returned. Lines built for a view that turns out different are built
    // anew when the layer draws.
    // Their masks are made too, for a target of that size at fPixelsPerDip.
    bool BuildLinesAhead(const gfx::SizeF& size, float fPixelsPerDip, const COptions& options,
                         const CShapeFile* pCountries, const CShapeFile* pStates, const CShapeFile* pTimeZones);

    CBorderLayer m_borders;
    CTimeZoneLayer m_timeZoneLayer;
    CZoneLayer m_cqZones{kCQZoneStyle};
    CZoneLayer m_ituZones{kITUZoneStyle};
    CMaidenheadLayer m_grid;
    CSunMoonLayer m_sunMoon;
    CPrefixLayer m_prefixes;
    uint32_t m_nPrefixResourceGeneration = 0; // of the map window, when the prefixes last drew
    CAzimuthalMap m_azimuthal;
};

// The installer of the map window's layer list: a new set of layers per window.
void InstallStandardLayers(CTerravaneWnd& wnd);
