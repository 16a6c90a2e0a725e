/*
 * Hosts the map window, the scrolling-text strip and a fixed array of station tiles inside one
 * parent window, and keeps them placed and current. The constructor creates the children, gives
 * the stations to the tiles and binds size, timer, key and context-menu events. FillStationTiles
 * decides which tiles hold a station (m_abAssigned), and LayoutChildren turns the client size and
 * the options into rectangles through ComputeViewLayout and decides which assigned tiles fit
 * (m_abShown). A background timer makes the map redraw at a period set by the width. A one-shot
 * tick re-arms itself each second to advance the map's and the tiles' times. HandleMessage routes
 * the registered messages to the OnMsg handlers, which mostly end in a recalc and a new layout.
 */
#include "shell/TerravaneView.h"

#include <wx/menu.h>

#include <chrono>
#include <ctime>

#include "core/RegisteredMessages.h"
#include "mapwnd/StationWndPainter.h"
#include "shell/ChildWindowFactory.h"
#include "shell/MainFrame.h"
#include "shell/StationsRibbon.h"
#include "shell/TerravaneApp.h"
#include "shell/ViewLayout.h"

namespace {

// Resizes only when the rectangle differs. Through pbMoved it reports whether anything moved, so
// callers can drop text resources measured for the old size.
void MoveIfChanged(wxWindow* pWnd, const SRect& rc, bool* pbMoved = nullptr)
{
    const wxRect rcNew(rc.x, rc.y, rc.cx, rc.cy);
    const bool bMove = pWnd->GetRect() != rcNew;
    if (bMove) pWnd->SetSize(rcNew);
    if (pbMoved) *pbMoved = bMove;
}

} // namespace

CTerravaneView::CTerravaneView(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxCLIP_CHILDREN),
      m_timerTick(this, TIMER_TICK), m_timerBackground(this, TIMER_MAP_BACKGROUND)
{
    SetBackgroundColour(wxColour(32, 32, 80));

    // The strip, the map window and the 40 tiles.
    m_pScroller = CreateTextScroller(this);
    m_pMap = CreateMapWindow(this);
    // The map fills the whole client area until LayoutChildren gives it its own rectangle.
    m_pMap->GetWindow()->SetSize(GetClientSize());
    m_pMap->RequestRedraw();
    m_pMap->RequestRecalc();
    m_pMap->SetTextScroller(m_pScroller->GetWindow());
    // The tick is delivered through the event loop, so it cannot fire before the constructor has
    // created the tiles and bound OnTimer below.
    ArmTick();
    for (auto& pTile : m_apTiles) {
        pTile = CreateStationTile(this);
        pTile->SetMap(m_pMap);
    }
    FillStationTiles();

    Bind(wxEVT_SIZE, &CTerravaneView::OnSize, this);
    Bind(wxEVT_TIMER, &CTerravaneView::OnTimer, this);
    Bind(wxEVT_CHAR, &CTerravaneView::OnChar, this);
    Bind(wxEVT_CONTEXT_MENU, &CTerravaneView::OnContextMenu, this);
}

CTerravaneView::~CTerravaneView()
{
    // Both timers are stopped so that no timer event reaches a view that is being destroyed.
    m_timerTick.Stop();
    m_timerBackground.Stop();
}

void CTerravaneView::FillStationTiles()
{
    // Assignment starts from scratch. Tiles are packed from index 0 in the application's list
    // order, and a skipped station uses no tile. For example, stations A (enabled), B (disabled)
    // and C (enabled) give tile 0 = A, tile 1 = C, and leave the rest unassigned.
    m_abAssigned.fill(false);
    m_abShown.fill(false);
    size_t k = 0;
    for (const CStation& station : wxGetApp().m_stations.m_aStations) {
        // At most kTiles stations get a tile, and any later ones are ignored.
        if (k >= m_apTiles.size()) break;
        if (!station.m_bEnable || station.m_strRegistryKey.empty()) continue;
        IStationTile* pTile = m_apTiles[k];
        pTile->SetStation(station);
        pTile->ReleaseTextResources();
        // A new tile starts out shown. LayoutChildren may hide it later if its column has no room.
        m_abAssigned[k] = m_abShown[k] = true;
        pTile->SetTime(-1);
        ++k;
    }
    // Every tile's visibility is set again, so tiles left without a station are hidden.
    for (size_t i = 0; i < m_apTiles.size(); ++i)
        m_apTiles[i]->GetWindow()->Show(m_abAssigned[i] && m_abShown[i]);
}

void CTerravaneView::RefreshTiles()
{
    const COptions& options = wxGetApp().m_options;
    for (IStationTile* pTile : m_apTiles) {
        pTile->ReleaseBrushes();
        // The footer takes 0.2 of a tile when the footer option is on and nothing when it is off.
        // The body gets the rest: a title of 0.2 with the footer on leaves 0.6.
        const float fFooter = options.m_stations.side.nFooter != 0 ? 0.2f : 0.0f;
        const bool bChanged = fFooter != pTile->GetFooterFraction();
        pTile->SetFractions(1.0f - pTile->GetTitleFraction() - fFooter, fFooter);
        // Cached text is dropped only when the footer share actually changed.
        if (bChanged) pTile->ReleaseTextResources();
    }
}

void CTerravaneView::BuildStationsRibbon()
{
    // This is a copy, so sorting it by title leaves the application's list, and with it the tile
    // order set by FillStationTiles, untouched.
    m_stations = wxGetApp().m_stations;
    m_stations.SortByTitle();
    if (CMainFrame* pFrame = wxGetApp().GetMainFrame()) BuildStationsRibbonPanels(*pFrame, m_stations);
}

void CTerravaneView::LayoutChildren()
{
    const COptions& options = wxGetApp().m_options;
    const wxSize size = GetClientSize();

    SViewLayoutInput in;
    in.nClientWidth = size.x;
    in.nClientHeight = size.y;
    in.nStripPixels = m_pScroller->GetStripPixels();
    in.bStrip = options.m_scrollText.bEnable;
    in.bTiles = options.m_stations.bEnable && options.m_stations.side.bEnable;
    in.nWidthPercent = options.m_stations.side.nWidth;
    // The minimum tile height depends on whether footers are drawn, and it matters only when tiles
    // are laid out.
    if (in.bTiles) in.nMinTileHeight = CStationWndPainter::MinimumTileHeight(options.m_stations.side.nFooter != 0);
    // Counts the assigned tiles, which FillStationTiles packs from index 0.
    for (bool b : m_abAssigned)
        in.nStations += b ? 1 : 0;
    const SViewLayout layout = ComputeViewLayout(in);

    // The strip is shown once the layout gives it height. This method never hides it.
    if (layout.nStrip > 0 && !m_pScroller->GetWindow()->IsShown()) m_pScroller->GetWindow()->Show();

    if (in.bTiles) {
        m_nTileRows = layout.nRows;
        int nPlaced = 0;
        std::array<bool, kTiles> abPlaced{};
        // Assigned tiles are placed in index order. The first nLeft go to the left column and the
        // rest to the right, with nRow as the row within the column. For example, with nLeft 3,
        // nRight 2 and nRows 3, placed tiles 0–2 take left rows 0–2 and tiles 3–4 take right rows
        // 0–1. A tile is shown only if its row is below nRows.
        for (size_t i = 0; i < m_apTiles.size() && nPlaced < layout.nLeft + layout.nRight; ++i) {
            if (!m_abAssigned[i]) continue;
            const int nRow = nPlaced < layout.nLeft ? nPlaced : nPlaced - layout.nLeft;
            IStationTile* pTile = m_apTiles[i];
            m_abShown[i] = nRow < m_nTileRows;
            pTile->GetWindow()->Show(m_abShown[i]);
            bool bMoved = false;
            MoveIfChanged(pTile->GetWindow(), layout.arcTiles[static_cast<size_t>(nPlaced)], &bMoved);
            // A tile whose size or position changed drops its text resources, which are measured
            // for the old rectangle.
            if (bMoved) pTile->ReleaseTextResources();
            pTile->GetWindow()->Refresh(false);
            abPlaced[i] = true;
            ++nPlaced;
        }
        // Assigned tiles beyond nLeft + nRight were not placed and are hidden.
        for (size_t i = 0; i < m_apTiles.size(); ++i) {
            if (!abPlaced[i] && m_abShown[i]) {
                m_apTiles[i]->GetWindow()->Hide();
                m_abShown[i] = false;
            }
        }
    } else {
        // With tiles turned off, every tile still shown is hidden.
        for (size_t i = 0; i < m_apTiles.size(); ++i) {
            if (m_abShown[i]) {
                m_apTiles[i]->GetWindow()->Hide();
                m_abShown[i] = false;
            }
        }
    }
    MoveIfChanged(m_pMap->GetWindow(), layout.rcMap);
    if (layout.nStrip > 0) MoveIfChanged(m_pScroller->GetWindow(), layout.rcStrip);

    // The period follows the width and is restarted on every layout, so each resize starts a new
    // background period.
    m_nBackgroundPeriodMs = MapBackgroundPeriodMs(size.x);
    m_timerBackground.Stop();
    m_timerBackground.Start(m_nBackgroundPeriodMs);
}

void CTerravaneView::OnSize(wxSizeEvent& event)
{
    // Skip lets default size handling run as well.
    event.Skip();
    LayoutChildren();
}

void CTerravaneView::ArmTick()
{
    // What the tick drives (the map's displayed time, the tiles' times and
    // footers) changes only at whole seconds, so rather than waking the
    // program every 100 ms the tick fires once, just after each second.
    const long long nNowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // m_tTickDue is the whole second the tick should land in. At 5 400 ms with a 610 ms delay, it
    // is second 6.
    const int nDelayMs = DisplayTickDelayMs(nNowMs);
    m_tTickDue = (nNowMs + nDelayMs) / 1000;
    m_timerTick.StartOnce(nDelayMs);
}

void CTerravaneView::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId()) {
    case TIMER_MAP_BACKGROUND:
        m_pMap->RequestRedraw();
        break;
    case TIMER_TICK: {
        const std::int64_t tNow = static_cast<std::int64_t>(std::time(nullptr));
        // Only a reading exactly one second short of the due second retries. Any other reading
        // goes on and re-arms.
        if (tNow == m_tTickDue - 1) {
            // time() reads a coarse clock that can trail the precise one by
            // a few milliseconds: look again shortly.
            m_timerTick.StartOnce(2);
            break;
        }
        // Re-arming comes first, so the next tick is scheduled even when the tile update below is
        // skipped.
        ArmTick();
        m_pMap->UpdateDisplayTime();
        const COptions& options = wxGetApp().m_options;
        if (!options.m_stations.bEnable || !options.m_stations.side.bEnable) break;
        // The loop ends at the first tile that is unassigned or hidden, so only the leading run of
        // visible tiles is updated.
        for (size_t i = 0; i < m_apTiles.size() && m_abAssigned[i] && m_abShown[i]; ++i) {
            IStationTile* pTile = m_apTiles[i];
            // The footer is recomputed only when SetTime reports true, and it is set only when its
            // text differs.
            if (!pTile->SetTime(tNow)) continue;
            const std::string strFooter = pTile->GetSunriseSunsetText();
            if (strFooter != pTile->GetFooter()) pTile->SetFooter(strFooter);
        }
        break;
    }
    default:
        break;
    }
}

void CTerravaneView::OnChar(wxKeyEvent& event)
{
    // '+' and '-' zoom the map by one step. Skip still passes every key on.
    if (event.GetKeyCode() == '+')
        m_pMap->StepZoom(+1);
    else if (event.GetKeyCode() == '-')
        m_pMap->StepZoom(-1);
    event.Skip();
}

void CTerravaneView::OnContextMenu(wxContextMenuEvent&)
{
    // The edit menu; nothing acts on its commands.
    wxMenu menu;
    menu.Append(wxID_CUT, "Cu&t");
    menu.Append(wxID_COPY, "&Copy");
    menu.Append(wxID_PASTE, "&Paste");
    for (int nId : {wxID_CUT, wxID_COPY, wxID_PASTE})
        menu.Enable(nId, false);
    PopupMenu(&menu);
}

void CTerravaneView::OnProjectionToggle()
{
    COptions& options = wxGetApp().m_options;
    // Toggles between projections 0 and 1. Any other value is left unchanged, but the options are
    // still marked modified and the frame is still told.
    if (options.m_map.nProjection == 0 || options.m_map.nProjection == 1) {
        options.m_map.nProjection = 1 - options.m_map.nProjection;
        m_pMap->RequestRedraw();
        m_pMap->RequestRecalc();
    }
    options.SetModified();
    if (m_frameLink.fnProjectionChanged) m_frameLink.fnProjectionChanged();
}

bool CTerravaneView::HandleMessage(const CPostedMessage& msg)
{
    // Returns true for the five messages handled here. False tells the caller to route the message
    // elsewhere.
    if (msg.nMsg == tvmsg::Terravane::nMsgNoradID)
        OnMsgNoradID(msg.lParam);
    else if (msg.nMsg == tvmsg::TerravaneApp::nMsgRefresh)
        OnMsgRefresh();
    else if (msg.nMsg == tvmsg::CMainFrame::nMsgStations)
        OnMsgStations(msg.lParam);
    else if (msg.nMsg == tvmsg::TerravaneApp::nMsgResize)
        LayoutChildren();
    else if (msg.nMsg == tvmsg::TerravaneApp::nMsgTimeOffset)
        OnMsgTimeOffset(msg.lParam);
    else
        return false;
    return true;
}

void CTerravaneView::OnMsgNoradID(std::int64_t lParam)
{
    COptions& options = wxGetApp().m_options;
    // lParam is narrowed to int. It becomes the main satellite, the satellite layer is turned on,
    // and the application is told before the map recalculates.
    options.m_satellite.main.nNoradID = static_cast<int>(lParam);
    options.m_standard.bSatellites = true;
    wxGetApp().SetTrackedSatellite(static_cast<int>(lParam));
    m_pMap->RequestRecalc();
}

void CTerravaneView::OnMsgRefresh()
{
    m_pMap->RequestRecalc();
    LayoutChildren();
    RefreshTiles();
}

void CTerravaneView::OnMsgStations(std::int64_t lParam)
{
    // A nonzero lParam means the station list changed: tiles are reassigned, the ribbon is rebuilt
    // and the map recalculates. Zero only repaints the view and the visible tiles.
    if (lParam != 0) {
        FillStationTiles();
        BuildStationsRibbon();
        m_pMap->RequestRecalc();
    } else {
        Refresh();
        for (size_t i = 0; i < m_apTiles.size(); ++i)
            if (m_abAssigned[i] && m_abShown[i]) m_apTiles[i]->GetWindow()->Refresh(false);
    }
    // Tile shares are set before the layout, so the layout's tile refresh paints them with the new
    // shares.
    RefreshTiles();
    LayoutChildren();
}

void CTerravaneView::OnMsgTimeOffset(std::int64_t lParam)
{
    // Zero returns the map to the clock's time. Any other value is the moment to show, in seconds
    // since 1970.
    if (lParam == 0) {
        m_pMap->SetUseOffsetTime(false);
    } else {
        // The chosen moment is shown from now on (the flag keeps the paint
        // from taking the clock's time instead).
        if (m_pMap->IsUsingOffsetTime() && lParam == m_pMap->GetOffsetTime()) return;
        m_pMap->SetOffsetTime(lParam);
        m_pMap->SetUseOffsetTime(true);
    }
    const COptions& options = wxGetApp().m_options;
    // Any time-dependent layer needs a full recalc. Without one, a redraw with the new display
    // time is enough.
    const bool bTimeLayers = options.m_stations.bEnable || options.m_standard.bGreyline || options.m_standard.bMoon ||
                             options.m_moon.bFootprint || options.m_standard.bSubLunar ||
                             options.m_standard.bTimezones || options.m_standard.bSubSolar;
    if (bTimeLayers) {
        m_pMap->RequestRecalc();
    } else {
        m_pMap->RequestRedraw();
        m_pMap->UpdateDisplayTime();
    }
}
