#include "mapwnd/gui/MapLayers.h"

#include <initializer_list>

#include "mapwnd/ClockPanel.h"
#include "mapwnd/DXSpotLayer.h"
#include "mapwnd/HeadingOverlay.h"
#include "mapwnd/MoonFootprint.h"
#include "mapwnd/MoonPanel.h"
#include "mapwnd/MouseInfo.h"
#include "mapwnd/SatelliteLayer.h"
#include "mapwnd/StandardLayers.h"
#include "mapwnd/StationsOverlay.h"
#include "mapwnd/SunrisePanel.h"
#include "mapwnd/WeatherLayers.h"

// A new layer adds its header above and one line to the list below.

void InstallMapLayers(CTerravaneWnd& wnd)
{
    static const std::initializer_list<MapLayerInstaller> kInstallers = {
        // One installer per line, in any order: the window draws its slots in
        // its own order.
        CDXSpotLayer::Install,  InstallMoonPanel,     InstallMoonFootprintAndLogo, InstallHeadingOverlay,
        InstallStandardLayers,  InstallWeatherLayers, InstallSunrisePanel,         InstallClockPanel,
        InstallStationsOverlay, InstallMouseInfo,     CSatelliteLayer::Install,
    };
    for (MapLayerInstaller fnInstall : kInstallers)
        fnInstall(wnd);
}
