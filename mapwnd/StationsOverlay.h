#pragma once
// The stations overlay of the flat map: a round marker at every enabled
// station and a boxed label tied to it by a leader line. The label carries
// the station's title and, as the options ask, its local time, the bearing
// and distance from home and a countdown to the nearer of its sunrise and
// sunset. Labels are placed so that they cover neither each other nor any
// station's marker.
//
// A layer of the recalculation pass: it draws into the unshifted composite
// (column 0 is longitude -180) from the window's snapshot. The texts and the
// placement are pure functions below, tested without a window. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Station.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/gfx/Text.h"
#include "platform/tz/TimeZone.h"

class COptions;
class CTerravaneWnd;

// A rectangle of whole pixels (right and bottom exclusive, like the
// placement's arithmetic).
struct CLabelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Intersects(const CLabelRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    CLabelRect Inflated(int n) const { return {left - n, top - n, right + n, bottom + n}; }
};

// The countdown line of a station from its sunrise and sunset caches (today
// and the day before) for the second of the day nNow: "\nSunrise in 1h05m",
// "\nSunset 0m50s ago", or empty (no event within ten hours, polar day or
// night, no time of day).
std::string StationCountdownText(int nNow, const CStationSunCache& sunrise, const CStationSunCache& sunset);

// The second line of a label: "123° 1,234km" as the options ask; empty when
// neither is asked or the station stands at home.
std::string StationBearingLine(const CStation& station, const COptions& options);

// The text of a station's label at drawing time t: the title; the local time
// " HH:MM" of tClock when asked (pZone valid); the bearing line; the
// countdown. The station's sunrise and sunset caches are brought up to date.
std::string StationLabelText(CStation& station, const COptions& options, std::int64_t t, std::int64_t tClock,
                             const tz::CZone* pZone);

// Where a label of w x h (text size) goes for a station at (x, y): the first
// of 100 candidates around the point that, grown by the padding, meets no
// label placed before and no marker; the centred box when none is free.
CLabelRect PlaceStationLabel(float x, float y, float w, float h, const std::vector<CLabelRect>& aPlaced,
                             const std::vector<CLabelRect>& aMarkers, float fMapRight, float fMapBottom);

class CStationsOverlay {
public:
    void Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rtTarget);

    // Text size for a map height and the option m_stations.overlay.nFontSize.
    static float TextSize(float fMapHeight, int nFontSize);

    // The labels of the last paint, in drawing order (tests).
    const std::vector<CLabelRect>& GetLabelRects() const { return m_aLabelRects; }
    const std::vector<std::string>& GetLabelTexts() const { return m_aLabelTexts; }
    const std::vector<CLabelRect>& GetMarkerRects() const { return m_aMarkers; }
    int GetLayoutBuilds() const { return m_nLayoutBuilds; }

private:
    const tz::CZone* Zone(const std::string& strKey);

    float m_fTextSize = 0.f;
    std::unique_ptr<gfx::CTextFormat> m_pFormat;
    std::vector<std::unique_ptr<gfx::CTextLayout>> m_apLayouts; // per label index
    std::vector<CLabelRect> m_aLabelRects;
    std::vector<std::string> m_aLabelTexts;
    std::vector<CLabelRect> m_aMarkers; // visible stations only
    std::unordered_map<std::string, tz::CZone> m_mapZones;
    int m_nLayoutBuilds = 0;
};

void InstallStationsOverlay(CTerravaneWnd& wnd);
