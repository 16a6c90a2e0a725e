#pragma once
// The view: hosts the map window, the scrolling-text strip and 40 station
// tiles, lays them out, keeps the map's time and the tiles current with two
// timers, and handles the registered messages addressed to it.
#include <wx/timer.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageTarget.h"
#include "core/Station.h"
#include "core/gui/ChildWindows.h"

// What the view asks of the frame; the frame installs it, so the view never
// reaches for the frame itself.
struct CViewFrameLink {
    std::function<void()> fnProjectionChanged; // the projection panel follows the projection
};

class CTerravaneView : public wxWindow {
public:
    static constexpr int kTiles = 40;
    static constexpr int TIMER_MAP_BACKGROUND = 100;
    static constexpr int TIMER_TICK = 101;

    explicit CTerravaneView(wxWindow* pParent);
    ~CTerravaneView() override;

    IMapWindow* GetMap() const { return m_pMap; }
    ITextScroller* GetScroller() const { return m_pScroller; }
    IStationTile* GetTile(int i) const { return m_apTiles[static_cast<size_t>(i)]; }
    bool IsTileAssigned(int i) const { return m_abAssigned[static_cast<size_t>(i)]; }
    bool IsTileShown(int i) const { return m_abShown[static_cast<size_t>(i)]; }
    int GetTileRows() const { return m_nTileRows; }
    int GetBackgroundPeriodMs() const { return m_nBackgroundPeriodMs; }

    // Places the strip, the tiles and the map.
    void LayoutChildren();
    // Gives the enabled stations that have a time zone to the tiles.
    void FillStationTiles();
    // After a change of the tile options: brushes dropped, footer fractions.
    void RefreshTiles();
    // Hook for the Stations ribbon; rebuilt with the station list.
    void BuildStationsRibbon();

    void SetFrameLink(CViewFrameLink link) { m_frameLink = std::move(link); }

    // The projection toggle shared by the two projection commands.
    void OnProjectionToggle();

    // The registered messages addressed to the view; false for any other.
    bool HandleMessage(const CPostedMessage& msg);

    // A copy of the application's station list, sorted by title.
    CStationList m_stations;
    std::vector<std::string> m_aDXSpotTopics;

private:
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    // Arms the one-shot display tick for just after the next whole second.
    void ArmTick();
    void OnChar(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    void OnMsgNoradID(std::int64_t lParam);
    void OnMsgRefresh();
    void OnMsgStations(std::int64_t lParam);
    void OnMsgTimeOffset(std::int64_t lParam);

    IMapWindow* m_pMap = nullptr;
    ITextScroller* m_pScroller = nullptr;
    std::array<IStationTile*, kTiles> m_apTiles{};
    std::array<bool, kTiles> m_abAssigned{};
    std::array<bool, kTiles> m_abShown{};
    int m_nTileRows = 0;
    int m_nBackgroundPeriodMs = 0;
    wxTimer m_timerTick;
    std::int64_t m_tTickDue = 0; // the second the armed tick is for
    wxTimer m_timerBackground;
    CViewFrameLink m_frameLink;
};
