/*
 * Chooses the colours of list cells and of static text and decides where a dialog reappears,
 * working on plain values so no window is needed. Each function depends only on its arguments.
 */
#include "core/ControlRules.h"

#include <algorithm>

COLORREF ListCellBackColour(int nRow, const SListCellStyle& style, COLORREF crListBack)
{
    // The highlight wins over the band shade. A negative row matches neither the highlight nor a
    // band, so it takes the list's background.
    if (nRow == style.nHighlightRow && nRow >= 0) return style.crHighlightBack;
    if (style.nBandRows > 0 && nRow >= 0 && (nRow / style.nBandRows) % 2 == 1) return kListBandShade;
    return crListBack;
}

COLORREF ListCellTextColour(int nRow, const SListCellStyle& style, COLORREF crListText)
{
    return nRow == style.nHighlightRow && nRow >= 0 ? style.crHighlightText : crListText;
}

SStaticColours GetStaticColours(bool bEnabled, COLORREF crBack, COLORREF crText, COLORREF crDisabledBack,
                                COLORREF crDisabledText)
{
    if (bEnabled) return {crText, crBack};
    // If either disabled colour is non-zero, both are used as given. Otherwise black text on white
    // blends to (0 + 4 x 255) / 5 = 204 per channel, a light grey.
    if (crDisabledBack != 0 || crDisabledText != 0) return {crDisabledText, crDisabledBack};
    const auto blend = [](int t, int b) { return (t + 4 * b) / 5; };
    return {MakeColorRef(blend(GetRValue(crText), GetRValue(crBack)), blend(GetGValue(crText), GetGValue(crBack)),
                         blend(GetBValue(crText), GetBValue(crBack))),
            crBack};
}

std::string WindowPositionName(const std::string& strClassName)
{
    return strClassName + "::Posn";
}

bool PtInRect(const CSettingsRect& rect, int x, int y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

std::optional<CSettingsRect> RestoredWindowRect(const CSettingsRect& stored,
                                                const std::vector<CSettingsRect>& arMonitors, int nCurrentWidth,
                                                int nCurrentHeight)
{
    if (stored.IsRectEmpty()) return std::nullopt;
    const auto onSomeMonitor = [&](int x, int y) {
        return std::any_of(arMonitors.begin(), arMonitors.end(),
                           [&](const CSettingsRect& m) { return PtInRect(m, x, y); });
    };
    if (!onSomeMonitor(stored.left, stored.top) || !onSomeMonitor(stored.right, stored.bottom)) return std::nullopt;
    // The stored size never shrinks the dialog: a stored width of 100 with a present width of 300
    // gives 300, and the stored left and top are kept.
    const int nWidth = std::max(stored.right - stored.left, nCurrentWidth);
    const int nHeight = std::max(stored.bottom - stored.top, nCurrentHeight);
    return CSettingsRect{stored.left, stored.top, stored.left + nWidth, stored.top + nHeight};
}
