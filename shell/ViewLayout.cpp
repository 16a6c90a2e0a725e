/*
 * Computes the view's rectangles and its two timer delays without touching any window. With W =
 * 1000, H = 600, a width of 8 % and 20 stations: f = 80, w = 60, h = 30, p = 40 and m = 14. That
 * gives 10 tiles per column, starting at t = 105, and a map at x = 80 that is 840 wide.
 */
#include "shell/ViewLayout.h"

#include <algorithm>
#include <cmath>

SViewLayout ComputeViewLayout(const SViewLayoutInput& in)
{
    SViewLayout out;
    const int W = std::max(0, in.nClientWidth);
    out.nStrip = (in.bStrip && in.nStripPixels > 0) ? in.nStripPixels : 0;
    const int H = std::max(0, in.nClientHeight - out.nStrip);
    out.nHeight = H;

    int nMapX = 0, nMapWidth = W;
    if (in.bTiles) {
        // A width percentage outside 5..12 is clamped first, so 3 behaves as 5.
        const int c = std::clamp(in.nWidthPercent, 5, 12);
        int f = static_cast<int>(std::lround(c * W / 100.0));
        int w = f - 20;
        int h = w / 2;
        if (w < 1) {
            w = 1;
            h = 1;
        }
        if (h < 1) h = 1;
        int nMaxColumns = 2;
        if (h < in.nMinTileHeight) {
            h = in.nMinTileHeight;
            w = 2 * h;
            f = w + 20;
            // A column is allowed only while the map keeps at least half the width. Two columns
            // need W - 2f >= W/2, and one column needs W - f >= W/2.
            nMaxColumns = W - 2 * f >= W / 2 ? 2 : (W - f >= W / 2 ? 1 : 0);
        }
        const int p = h + 10;
        const int m = nMaxColumns > 0 ? std::clamp((H - 10) / p, 0, 40) : 0;
        const int n = std::clamp(in.nStations, 0, 40);
        int L = 0, R = 0;
        if (n <= m) {
            L = n;
        } else if (nMaxColumns == 1) {
            L = m;
        } else if (n < 2 * m) {
            L = (n + 1) / 2;
            R = n - L;
        } else {
            L = R = m;
        }
        if (nMaxColumns == 0) f = 0;
        // Centres the taller column vertically, with a 10-pixel margin above the first tile.
        const int t = (H - std::max(L, R) * p - 10) / 2 + 10;
        for (int i = 0; i < L; ++i)
            out.arcTiles[static_cast<size_t>(i)] = {10, t + i * p, w, h};
        for (int i = 0; i < R; ++i)
            out.arcTiles[static_cast<size_t>(L + i)] = {W - w - 10, t + i * p, w, h};
        out.nColumn = f;
        out.nRows = m;
        out.nLeft = L;
        out.nRight = R;
        nMapX = L > 0 ? f : 0;
        // Each side loses a column's width only when that side holds tiles.
        nMapWidth = W - (L > 0 ? f : 0) - (R > 0 ? f : 0);
    }
    out.rcMap = {nMapX, 0, std::max(0, nMapWidth), H};
    if (out.nStrip > 0) out.rcStrip = {nMapX, H, std::max(0, nMapWidth), out.nStrip};
    return out;
}

int MapBackgroundPeriodMs(int nClientWidth)
{
    // A width of 1200 gives trunc(72) x 500 = 36000 ms; widths under 100 count as 100, giving
    // 432000 ms.
    return static_cast<int>(86400.0 / std::max(nClientWidth, 100)) * 500;
}

int DisplayTickDelayMs(long long nNowMs)
{
    // A little past the boundary, so the tick never lands just before it.
    constexpr int kPastSecondMs = 2;
    // The double modulo keeps the offset in 0..999 for negative times too. At 1234 ms this gives
    // 234, so the delay is 768.
    const int nIntoSecond = static_cast<int>(((nNowMs % 1000) + 1000) % 1000);
    return 1000 - nIntoSecond + kPastSecondMs;
}
