/*
 * Wires the standard map layers into a map window, and can build the border and time-zone lines
 * before the window exists. Install registers one lambda per window slot, each capturing the same
 * shared CStandardLayers, so the object stays alive while any slot holds it. Every lambda makes a
 * fresh layer view from the window when it runs and hands one member layer the window's shapes and
 * options. BuildLinesAhead fills the same members the slots later draw with, so it has to be done
 * before they run.
 */
#include "mapwnd/StandardLayers.h"

#include <cairo.h>

#include <cmath>

#include "core/Options.h"
#include "mapwnd/TerravaneWnd.h"

void CStandardLayers::SetDataFolder(const std::filesystem::path& folder)
{
    m_cqZones.SetFolder(folder);
    m_ituZones.SetFolder(folder);
}

bool CStandardLayers::BuildLinesAhead(const gfx::SizeF& size, float fPixelsPerDip, const COptions& o,
                                      const CShapeFile* pCountries, const CShapeFile* pStates,
                                      const CShapeFile* pTimeZones)
{
    // The view of the window's recalculation at that size, unzoomed.
    const CMapArea area = CalcMapArea(size.width, size.height, o.m_bFullScreen, o.m_standard.nZoom);
    // Returns before any layer is touched, so a zoomed start leaves the lines to be built when the
    // layer first draws.
    if (area.nZoom > MAP_ZOOM_MIN) return false;
    // Only the zoom and the two rectangles are filled; the other view fields keep their default
    // values.
    CLayerView view;
    view.vp.m_nZoom = area.nZoom;
    view.rcMap = area.rcMap;
    view.rcDraw = area.rcView;
    // One thread: the program's other work goes on meanwhile.
    if (o.m_standard.bBorders) m_borders.Build(view, pCountries, pStates, 1);
    if (o.m_standard.bTimezones) m_timeZoneLayer.BuildBoundaries(view, pTimeZones, 1);
    // The masks, for a target without pixels of the composite's size (as
    // the window's pass makes it).
    const float k = fPixelsPerDip > 0.0f ? fPixelsPerDip : 1.0f;
    // The small subtraction keeps a product a hair above a whole number from rounding up a pixel:
    // 600 DIPs at 1.5 gives 900, and 900.00001 still gives ceil(899.99991) = 900, while 1000.3 at
    // 1.5 gives ceil(1500.4499) = 1501.
    const cairo_rectangle_t extents{0.0, 0.0, std::ceil(double(size.width) * k - 1e-4),
                                    std::ceil(double(size.height) * k - 1e-4)};
    // A recording surface holds no pixels, so PrepareDraw can make its masks for the composite's
    // size without painting a bitmap of that size.
    cairo_surface_t* pSurface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    {
        // The scope makes the render target go before the surface it draws on is destroyed below.
        gfx::CRenderTarget rt(pSurface, size, k);
        rt.BeginDraw();
        if (o.m_standard.bBorders) m_borders.PrepareDraw(rt, view);
        if (o.m_standard.bTimezones) m_timeZoneLayer.PrepareDraw(rt, view);
        rt.EndDraw();
    }
    // Releases the reference taken by cairo_recording_surface_create; the recorded drawing itself
    // is not used here.
    cairo_surface_destroy(pSurface);
    return true;
}

std::shared_ptr<CStandardLayers> CStandardLayers::Install(CTerravaneWnd& wnd, std::shared_ptr<CStandardLayers> pLayers)
{
    // A caller may hand in an object it already set up, so lines it holds are kept; otherwise a
    // new, empty set is made.
    if (!pLayers) pLayers = std::make_shared<CStandardLayers>();
    // Each lambda captures this pointer by value, adding one owner per slot.
    const std::shared_ptr<CStandardLayers> p = pLayers;
    // Every slot receives the window and two targets; these layers draw only to the last one and
    // ignore the middle one.
    wnd.SetBackgroundLayer(EBackgroundLayer::Borders,
                           [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                               p->m_borders.Draw(rt, MakeLayerView(w), w.GetCountryShapes(), w.GetStateShapes());
                           });
    wnd.SetBackgroundLayer(
        EBackgroundLayer::TimeZones, [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
            const COptions& o = w.GetOptions();
            // The returned strip height is stored on the window; the Maidenhead slot reads
            // whatever value was last stored there.
            w.m_fTimeZoneStripHeight = p->m_timeZoneLayer.Draw(rt, MakeLayerView(w), w.GetTimeZoneShapes(),
                                                               o.m_timezones.nSize, o.m_timezones.bZoom);
        });
    wnd.SetBackgroundLayer(
        EBackgroundLayer::Prefixes, [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
            const COptions& o = w.GetOptions();
            // Re-created resources: the labels' resources go and the country
            // file is read again.
            if (p->m_nPrefixResourceGeneration != w.GetResourceGeneration()) {
                p->m_prefixes.Invalidate();
                p->m_nPrefixResourceGeneration = w.GetResourceGeneration();
            }
            p->m_prefixes.Draw(rt, MakeLayerView(w), o.m_standard.nPrefixZoom, o.m_standard.bPrefixOutline);
        });
    wnd.SetBackgroundLayer(EBackgroundLayer::CQZones,
                           [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                               p->m_cqZones.Draw(rt, MakeLayerView(w));
                           });
    wnd.SetBackgroundLayer(EBackgroundLayer::ITUZones,
                           [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                               p->m_ituZones.Draw(rt, MakeLayerView(w));
                           });
    wnd.SetBackgroundLayer(EBackgroundLayer::Maidenhead,
                           [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
                               const float fStrip = w.m_fTimeZoneStripHeight;
                               p->m_grid.Draw(rt, MakeLayerView(w), w.GetOptions().m_maidenhead.nShade,
                                              fStrip > 0.f ? w.m_rcMap.top + fStrip : 0.f);
                           });
    wnd.SetBackgroundLayer(
        EBackgroundLayer::SunMoon, [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
            const COptions& o = w.GetOptions();
            // The Moon marker is asked for when any of three options is on: the sub-lunar point,
            // the Moon, or the Moon's footprint.
            p->m_sunMoon.Draw(rt, MakeLayerView(w), o.m_standard.bSubLunar || o.m_standard.bMoon || o.m_moon.bFootprint,
                              o.m_standard.bSubSolar);
        });
    wnd.SetRedrawLayer(ERedrawLayer::CQCaption, [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        p->m_cqZones.DrawCaption(rt, MakeLayerView(w));
    });
    wnd.SetRedrawLayer(ERedrawLayer::ITUCaption, [p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        p->m_ituZones.DrawCaption(rt, MakeLayerView(w));
    });
    wnd.SetAzimuthalMap([p](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        const COptions& o = w.GetOptions();
        CAzimuthalMap::CInputs in;
        in.pDayMap = &w.GetWholeDayMap();
        in.nDayMapGeneration = w.m_nDayMapGeneration;
        in.dCentreLatDeg = o.m_greatCircle.dLat;
        in.dCentreLonDeg = o.m_greatCircle.dLon;
        in.nZoom = o.m_gc.nZoom;
        in.bNight = o.m_standard.bGreyline;
        in.tUtc = w.m_tOffsetTime;
        // The periodic refresh asks for a recalculation too: the table is
        // kept (its keys say when it must go) and only the night flags move.
        p->m_azimuthal.DrawMap(rt, in);
        // Read after DrawMap, so the centre and radius copied to the window match the inputs just
        // drawn.
        const CAzimuthalMap::CGeometry& g = p->m_azimuthal.GetGeometry();
        w.m_fAzimuthalX = g.cx;
        w.m_fAzimuthalY = g.cy;
        w.m_fAzimuthalRadius = g.Ri;
    });
    // The frame layers ignore the window and draw whatever m_azimuthal holds from its last
    // DrawMap.
    wnd.SetFrameLayer(EFrameLayer::AzimuthalBitmap, [p](CTerravaneWnd&, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        p->m_azimuthal.DrawBitmap(rt);
    });
    wnd.SetFrameLayer(EFrameLayer::AzimuthalGrid, [p](CTerravaneWnd&, gfx::CRenderTarget&, gfx::CRenderTarget& rt) {
        p->m_azimuthal.DrawGrid(rt);
    });
    return pLayers;
}

void InstallStandardLayers(CTerravaneWnd& wnd)
{
    // The returned pointer is dropped; the captures in the window's slots keep the new object
    // alive.
    CStandardLayers::Install(wnd);
}
