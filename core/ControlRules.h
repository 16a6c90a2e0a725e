#pragma once
// The rules of the program's dialog controls that need no window, so they are
// tested without a display: the colours of a list cell (bands of rows and one
// highlighted row), the colours of a coloured static text, and where a dialog
// may be put back on screen. The controls themselves are in core/gui/.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SettingsStore.h"

using COLORREF = std::uint32_t; // 0x00BBGGRR, red in the low byte (as in core/Options.h)

constexpr COLORREF MakeColorRef(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// --- list cells -------------------------------------------------------------

// The shade of every other band of rows: red 247, green 247, blue 244.
constexpr COLORREF kListBandShade = 0xF4F7F7;

struct SListCellStyle {
    int nBandRows = 0;      // rows per band; 0 = no bands
    int nHighlightRow = -1; // the highlighted row; -1 = none
    COLORREF crHighlightBack = 0;
    COLORREF crHighlightText = 0;
};

// The highlighted row's background; else the band shade when bands are on
// and row / nBandRows is odd (rows 2-3, 6-7... with bands of two); else the
// list's background.
COLORREF ListCellBackColour(int nRow, const SListCellStyle& style, COLORREF crListBack);
// The highlighted row's text colour, else the list's.
COLORREF ListCellTextColour(int nRow, const SListCellStyle& style, COLORREF crListText);

// --- coloured static text -----------------------------------------------------

struct SStaticColours {
    COLORREF crText = 0;
    COLORREF crBack = 0; // also the colour the background is filled with
};

// Enabled: the text and background colours. Disabled with a disabled
// background or text colour set (either non-zero): those two. Disabled
// otherwise: the background, and text blended one part text to four parts
// background per channel ((text + 4 x back) / 5, integer).
SStaticColours GetStaticColours(bool bEnabled, COLORREF crBack, COLORREF crText, COLORREF crDisabledBack,
                                COLORREF crDisabledText);

// --- dialog positions -----------------------------------------------------------

// The settings-store name of a dialog's rectangle: "%s::Posn" with its name.
std::string WindowPositionName(const std::string& strClassName);

// True when the point lies in the rectangle (right and bottom edges outside).
bool PtInRect(const CSettingsRect& rect, int x, int y);

// Where a dialog goes back to: the stored rectangle's top-left corner, at
// least the dialog's present width and height, but only when the stored
// rectangle is not empty and both its top-left and its bottom-right corner
// lie inside a monitor (the same or different ones; a corner on a monitor's
// right or bottom edge lies outside). Otherwise nothing: the dialog stays.
std::optional<CSettingsRect> RestoredWindowRect(const CSettingsRect& stored,
                                                const std::vector<CSettingsRect>& arMonitors, int nCurrentWidth,
                                                int nCurrentHeight);
