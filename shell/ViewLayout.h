#pragma once
// The arithmetic of the view's layout: where the station tiles, the map and
// the scrolling-text strip go for a client size and the tile options. Pure,
// so it is tested without windows.
#include <array>

struct SViewLayoutInput {
    int nClientWidth = 0;
    int nClientHeight = 0;
    int nStripPixels = 0;  // the strip's rendered height; 0 when it has none
    bool bStrip = false;   // m_scrollText.bEnable
    bool bTiles = false;   // m_stations.bEnable && m_stations.side.bEnable
    int nWidthPercent = 8; // m_stations.side.nWidth (clamped to 5..12)
    int nStations = 0;     // tiles that have a station
    // The lowest tile whose texts are still legible (see
    // CStationWndPainter::MinimumTileHeight); 0: no floor. A column whose
    // tiles would be lower is widened to tiles of twice this height, so
    // fewer rows fit and the tiles beyond them stay hidden. Widened columns
    // leave the map at least half the width: a second column only when both
    // fit so, none when one does not.
    int nMinTileHeight = 0;
};

struct SRect {
    int x = 0, y = 0, cx = 0, cy = 0;
    bool operator==(const SRect&) const = default;
};

struct SViewLayout {
    int nStrip = 0;                   // strip height used (0: no strip placed)
    int nHeight = 0;                  // height left for the map and the tiles
    int nColumn = 0;                  // column width f (0 when no column fits)
    int nRows = 0;                    // rows that fit in one column (at most 40)
    int nLeft = 0;                    // tiles in the left column
    int nRight = 0;                   // tiles in the right column
    std::array<SRect, 40> arcTiles{}; // the first nLeft + nRight stations' tiles
    SRect rcMap;
    SRect rcStrip; // valid when nStrip > 0
};

SViewLayout ComputeViewLayout(const SViewLayoutInput& in);

// Period of the map's background refresh for a view client width:
// trunc(86400 / max(width, 100)) x 500 ms.
int MapBackgroundPeriodMs(int nClientWidth);

// Delay of the next display tick for a wall clock of nNowMs milliseconds
// since 1970: just after the next whole second, when the displayed time and
// the tiles' texts can change next.
int DisplayTickDelayMs(long long nNowMs);
