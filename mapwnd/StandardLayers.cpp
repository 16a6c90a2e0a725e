#include "mapwnd/StandardLayers.h"

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"

CStandardLayers::CStandardLayers()
{
    m_countries.m_nType = 0;
    m_states.m_nType = 1;
}

void CStandardLayers::SetDataFolder(const std::filesystem::path& folder)
{
    m_folder = folder;
    m_cqZones.SetFolder(folder);
    m_ituZones.SetFolder(folder);
    m_bShapesLoaded = false;
}

void CStandardLayers::LoadShapes()
{
    m_bShapesLoaded = true;
    const std::filesystem::path folder = m_folder.empty() ? CAppFolders::GetProgramFolder() : m_folder;
    std::string strError;
    for (CNaturalEarthShapes* p : {&m_countries, &m_states}) {
        if (!p->Load(folder, &strError))
            AppLog("Shapes: %s", strError.c_str());
    }
    if (!m_timeZones.Read(TimeZoneShapePath(folder, ".shp"), TimeZoneShapePath(folder, ".shx"), &strError))
        AppLog("Shapes: %s", strError.c_str());
}

void CStandardLayers::Install(CTerravaneWnd& wnd)
{
    wnd.SetBackgroundLayer(EBackgroundLayer::Borders, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                             gfx::CRenderTarget& rt) {
        if (!m_bShapesLoaded)
            LoadShapes();
        m_borders.Draw(rt, MakeLayerView(w), &m_countries, &m_states);
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::TimeZones, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                               gfx::CRenderTarget& rt) {
        if (!m_bShapesLoaded)
            LoadShapes();
        const COptions& o = w.GetOptions();
        w.m_fTimeZoneStripHeight =
            m_timeZoneLayer.Draw(rt, MakeLayerView(w), &m_timeZones, o.m_timezones.nSize, o.m_timezones.bZoom);
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::Prefixes, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                              gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        m_prefixes.Draw(rt, MakeLayerView(w), o.m_standard.nPrefixZoom, o.m_standard.bPrefixOutline);
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::CQZones, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                             gfx::CRenderTarget& rt) {
        m_cqZones.Draw(rt, MakeLayerView(w));
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::ITUZones, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                              gfx::CRenderTarget& rt) {
        m_ituZones.Draw(rt, MakeLayerView(w));
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::Maidenhead, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                                gfx::CRenderTarget& rt) {
        m_grid.Draw(rt, MakeLayerView(w), w.GetOptions().m_maidenhead.nShade);
    });
    wnd.SetBackgroundLayer(EBackgroundLayer::SunMoon, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                             gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        m_sunMoon.Draw(rt, MakeLayerView(w), o.m_standard.bSubLunar || o.m_standard.bMoon || o.m_moon.bFootprint,
                       o.m_standard.bSubSolar);
    });
    wnd.SetRedrawLayer(ERedrawLayer::CQCaption, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                       gfx::CRenderTarget& rt) {
        m_cqZones.DrawCaption(rt, MakeLayerView(w));
    });
    wnd.SetRedrawLayer(ERedrawLayer::ITUCaption, [this](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                        gfx::CRenderTarget& rt) {
        m_ituZones.DrawCaption(rt, MakeLayerView(w));
    });
    wnd.SetAzimuthalMap([this](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        CAzimuthalMap::CInputs in;
        in.pDayMap = &w.GetDayBitmap();
        in.nDayMapGeneration = w.m_nDayMapGeneration;
        in.dCentreLatDeg = o.m_greatCircle.dLat;
        in.dCentreLonDeg = o.m_greatCircle.dLon;
        in.nZoom = o.m_gc.nZoom;
        in.bNight = o.m_standard.bGreyline;
        in.tUtc = w.m_tOffsetTime;
        // The periodic refresh asks for a recalculation too: the table is
        // kept (its keys say when it must go) and only the night flags move.
        m_azimuthal.DrawMap(rt, in);
        const CAzimuthalMap::CGeometry& g = m_azimuthal.GetGeometry();
        w.m_fAzimuthalX = g.cx;
        w.m_fAzimuthalY = g.cy;
        w.m_fAzimuthalRadius = g.Ri;
    });
    wnd.SetFrameLayer(EFrameLayer::AzimuthalBitmap, [this](CTerravaneWnd&, gfx::CRenderTarget&,
                                                           gfx::CRenderTarget& rt) { m_azimuthal.DrawBitmap(rt); });
    wnd.SetFrameLayer(EFrameLayer::AzimuthalGrid, [this](CTerravaneWnd&, gfx::CRenderTarget&,
                                                         gfx::CRenderTarget& rt) { m_azimuthal.DrawGrid(rt); });
}
