/*
 * Draws every enabled station of the window's list as a marker joined by a leader line to a boxed
 * label, on the flat map's composite. Draw first projects all stations to whole-pixel points and
 * records a 10-pixel marker box for each. Then, in station order, it builds each label's text with
 * StationLabelText and reuses or rebuilds a text layout kept per label index. PlaceStationLabel
 * places each label clear of the labels placed so far and of every marker, before the line and
 * marker are drawn. A second pass draws all label boxes on top. The text format follows TextSize,
 * and time zones are cached by registry key.
 */
#include "mapwnd/StationsOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "astro/Locator.h"
#include "astro/Sun.h"
#include "core/MyString.h"
#include "core/Options.h"
#include "mapwnd/LayerView.h"
#include "mapwnd/StationTime.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

constexpr const char* kLabelFamilies = "Consolas,Lucida console,Courier New";
constexpr const char* kDegree = "\xC2\xB0";

// Strips leading and trailing spaces only; an all-space string gives empty. For example, "
// 1,234km" (distance without bearing) becomes "1,234km".
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Rounds to a whole number and clamps to 0..4e9 before the cast, so the value always fits a uint32
// (negative input gives 0); the grouping is FormatThousands'.
std::string Thousands(double d)
{
    const double r = std::round(d);
    CMyString s;
    s.FormatThousands(static_cast<std::uint32_t>(std::clamp(r, 0.0, 4.0e9)));
    return s;
}

} // namespace

// Index 0 of each cache is the day's event and index 1 the day before's. Both events are worked
// out and the nearer one wins. For example, nNow 36000 with a sunrise at 39900 gives a distance of
// 3900, which is "\nSunrise in 1h05m".
std::string StationCountdownText(int nNow, const CStationSunCache& sunrise, const CStationSunCache& sunset)
{
    if (nNow < 0) return {};
    const CStationSunCache* apCache[2] = {&sunrise, &sunset};
    const char* apszName[2] = {"Sunrise", "Sunset"};
    std::string astrText[2];
    long long anDist[2] = {};
    bool abEvent[2] = {};
    for (int i = 0; i < 2; ++i) {
        const CStationSunCache& c = *apCache[i];
        abEvent[i] = c.anStatus[0] == SUN_EVENT;
        if (!abEvent[i]) continue;
        long long nEvent = static_cast<long long>(c.adSeconds[0]);
        const long long nBefore = static_cast<long long>(c.adSeconds[1]);
        // Yesterday's event a day on stands for the next one when nearer.
        if (c.anStatus[1] == SUN_EVENT && std::llabs(nNow - 86400 - nBefore) < std::llabs(nNow - nEvent))
            nEvent = nBefore + 86400;
        // Rounds the event to the nearest minute: 3629 becomes 3600, and 3631 becomes 3660.
        nEvent = (nEvent + 30) / 60 * 60;
        anDist[i] = std::llabs(nNow - nEvent);
        // The shown distance is rounded to the nearest 10 seconds (3894 becomes 3890), while
        // anDist keeps the unrounded value for choosing the nearer event.
        const long long d = (anDist[i] + 5) / 10 * 10;
        const long long nHours = d / 3600, nMinutes = d / 60 % 60, nSeconds = d - 60 * (d / 60);
        // Ten hours or more gives no text, but the event still counts in the choice below. If the
        // nearer event is that far, the result is empty, because the other event is farther still.
        if (nHours >= 10) continue;
        char sz[64];
        if (nNow < nEvent) {
            if (nHours > 0)
                std::snprintf(sz, sizeof sz, "\n%s in %lldh%02lldm", apszName[i], nHours, nMinutes);
            else
                std::snprintf(sz, sizeof sz, "\n%s in %lldm%02llds", apszName[i], nMinutes, nSeconds);
        } else {
            if (nHours > 0)
                std::snprintf(sz, sizeof sz, "\n%s %lldh%02lldm ago", apszName[i], nHours, nMinutes);
            else
                std::snprintf(sz, sizeof sz, "\n%s %lldm%02llds ago", apszName[i], nMinutes, nSeconds);
        }
        astrText[i] = sz;
    }
    // On equal distances the sunset wins.
    if (abEvent[0] && abEvent[1]) return anDist[0] < anDist[1] ? astrText[0] : astrText[1];
    if (abEvent[0]) return astrText[0];
    if (abEvent[1]) return astrText[1];
    return {};
}

std::string StationBearingLine(const CStation& station, const COptions& o)
{
    const bool bBearing = o.m_stations.overlay.bBearing, bDistance = o.m_stations.overlay.bDistance;
    if (!bBearing && !bDistance) return {};
    // Only a station at home itself has no direction.
    if (station.m_dLat == o.m_home.dLat && station.m_dLon == o.m_home.dLon) return {};
    const geo::CBearingDistance bd = GreatCircle({o.m_home.dLat, o.m_home.dLon}, {station.m_dLat, station.m_dLon});
    const double dBearing = bd.dBearingDeg, dKm = bd.dDistanceKm;
    // A non-finite bearing or distance gives no line at all.
    if (!std::isfinite(dBearing) || !std::isfinite(dKm)) return {};
    std::string s;
    if (bBearing) s += std::to_string(static_cast<int>(std::lround(dBearing))) + kDegree;
    // Miles come from kilometres divided by 1.609. Without a bearing, the leading space is removed
    // by Trim below.
    if (bDistance) s += " " + (o.m_bMetric ? Thousands(dKm) + "km" : Thousands(dKm / 1.609) + "mi");
    return Trim(s);
}

// The local clock uses tClock, while the sun caches and countdown use t. The clock part is added
// only when asked, when the station has a time zone, when the zone is valid and when it gives an
// offset; otherwise the title stands alone.
std::string StationLabelText(CStation& station, const COptions& o, std::int64_t t, std::int64_t tClock,
                             const tz::CZone* pZone)
{
    std::string s = station.m_strTitle;
    if (o.m_stations.overlay.bTime && !station.m_strTimezone.empty() && pZone && pZone->IsValid()) {
        tz::ZoneOffset offset;
        if (pZone->GetOffset(tClock, &offset)) {
            const std::int64_t tLocal = tClock + offset.Total();
            // C++ % truncates toward zero, so adding 86400 and taking % again keeps the second of
            // day in 0..86399: a tLocal of -60 gives 86340, shown as " 23:59".
            const std::int64_t nSecond = ((tLocal % 86400) + 86400) % 86400;
            char sz[16];
            std::snprintf(sz, sizeof sz, " %02d:%02d", static_cast<int>(nSecond / 3600),
                          static_cast<int>(nSecond / 60 % 60));
            s += sz;
        }
    }
    const std::string strLine = StationBearingLine(station, o);
    if (!strLine.empty()) s += "\n" + strLine;
    if (o.m_stations.overlay.bSunrise) {
        UpdateSunCache(station, t, o.m_time.bUTC);
        s += StationCountdownText(GetSecondOfDay(t, o.m_time.bUTC), station.m_sunrise, station.m_sunset);
    }
    return s;
}

// The box is the text plus a quarter of h on each side, and 1.2 h high. Candidates form rings: r =
// k / 8, with eight directions each. Ring 0 is the centred box for all eight k, and the last ring,
// 12, only gets directions 0 to 3. For example, w 60 and h 20 give bw 70, bh 24, hg 41.5, vg 24,
// step 10 and nPad 2, so ring 1 to the right moves 51.5.
CLabelRect PlaceStationLabel(float x, float y, float w, float h, const std::vector<CLabelRect>& aPlaced,
                             const std::vector<CLabelRect>& aMarkers, float fMapRight, float fMapBottom)
{
    const double bw = w + 0.5 * h, bh = 1.2 * h;
    const double hg = 0.25 * bw + bh, vg = bh, step = 0.5 * h;
    const int nPad = static_cast<int>(0.125 * h);
    const CLabelRect centred{static_cast<int>(std::floor(x - bw / 2)), static_cast<int>(std::floor(y - bh / 2)),
                             static_cast<int>(std::ceil(x + bw / 2)), static_cast<int>(std::ceil(y + bh / 2))};
    for (int k = 0; k < 100; ++k) {
        const int r = k / 8, nDir = k % 8;
        double dx = 0.0, dy = 0.0;
        if (r > 0) {
            const double rs = r * step;
            // Ring growth to the right, upward (room above y 0) and downward is capped by the room
            // left to the map edge. Leftward growth is not capped. A box already past the right
            // edge gets less than hg.
            const double right = std::min(rs, static_cast<double>(fMapRight - centred.right)) + hg;
            const double left = rs + hg;
            const double up = std::min(rs, static_cast<double>(centred.top)) + vg;
            const double down = std::min(rs, static_cast<double>(fMapBottom - centred.bottom)) + vg;
            switch (nDir) {
            case 0:
                dx = right;
                break;
            case 1:
                dx = -left;
                break;
            case 2:
                dy = -up;
                break;
            case 3:
                dy = down;
                break;
            case 4:
                // 0.71 scales the diagonal moves to about the straight ones' length.
                dx = 0.71 * right, dy = -0.71 * up;
                break;
            case 5:
                dx = 0.71 * right, dy = 0.71 * down;
                break;
            case 6:
                dx = -0.71 * left, dy = 0.71 * down;
                break;
            default:
                dx = -0.71 * left, dy = -0.71 * up;
                break;
            }
        }
        // The casts truncate toward zero.
        const CLabelRect cand{static_cast<int>(centred.left + dx), static_cast<int>(centred.top + dy),
                              static_cast<int>(centred.right + dx), static_cast<int>(centred.bottom + dy)};
        // The test uses the box grown by the padding, but the box returned is the unpadded one.
        const CLabelRect grown = cand.Inflated(nPad);
        const auto hits = [&grown](const CLabelRect& rc) { return grown.Intersects(rc); };
        if (std::none_of(aPlaced.begin(), aPlaced.end(), hits) && std::none_of(aMarkers.begin(), aMarkers.end(), hits))
            return cand;
    }
    return centred;
}

// The option is clamped to its range and turned into an index from 0. Values past the fifth use
// the last divisor. For example, a map height of 700 gives 7 at the smallest setting and 14 at the
// largest. The result is never below 1.
float CStationsOverlay::TextSize(float fMapHeight, int nFontSize)
{
    // One divisor per font size of the option's range, 1 (small) .. 5.
    static const float kDivisors[] = {100.f, 85.f, 70.f, 65.f, 50.f};
    static const SOptionRange& range = COptions::Range("m_stations.overlay.nFontSize");
    const int i = std::clamp(range.Clamp(nFontSize) - range.nMin, 0, static_cast<int>(std::size(kDivisors)) - 1);
    return std::max(1.f, fMapHeight / kDivisors[i]);
}

// Each key is built once, valid or not, and never evicted. Pointers stay usable across later
// insertions because unordered_map does not move its elements.
const tz::CZone* CStationsOverlay::Zone(const std::string& strKey)
{
    auto it = m_mapZones.find(strKey);
    if (it == m_mapZones.end()) it = m_mapZones.emplace(strKey, tz::CZone::FromWindowsKey(strKey)).first;
    return &it->second;
}

void CStationsOverlay::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    // The records are cleared before any early return, so the getters always describe this paint.
    m_aLabelRects.clear();
    m_aLabelTexts.clear();
    m_aMarkers.clear();
    CStationList* pList = wnd.m_pStations;
    if (!pList) return;
    const COptions& o = wnd.GetOptions();
    const CLayerView view = MakeLayerView(wnd);
    const float W = view.Width(), H = view.Height();
    // The negated test also rejects NaN sizes.
    if (!(W > 0.f && H > 0.f)) return;

    const float fSize = TextSize(H, o.m_stations.overlay.nFontSize);
    // Layouts were built with the old format, so they are dropped with it.
    if (fSize != m_fTextSize || !m_pFormat) {
        m_fTextSize = fSize;
        m_pFormat = CreateTextFormat(kLabelFamilies, fSize, 400);
        m_apLayouts.clear();
    }

    // Station points: unshifted composite at 100 %, the viewport's segments zoomed.
    struct SPoint {
        size_t nStation;
        float x, y;
    };
    std::vector<SPoint> aPoints;
    for (size_t i = 0; i < pList->m_aStations.size(); ++i) {
        const CStation& s = pList->m_aStations[i];
        if (!s.m_bEnable || !std::isfinite(s.m_dLat) || !std::isfinite(s.m_dLon)) continue;
        float x = 0.f, y = 0.f;
        if (!view.IsZoomed()) {
            // Shifting by 180 puts longitude -180 at column 0, and one turn of wrap brings the
            // value into [0, 360).
            double L = s.m_dLon + 180.0;
            if (L < 0.0)
                L += 360.0;
            else if (L >= 360.0)
                L -= 360.0;
            x = static_cast<float>(view.Left() + L * W / 360.0);
            // Latitude +90 is at the top. For example, the equator lands H / 2 below view.Top().
            y = static_cast<float>(view.Top() + H - std::clamp(s.m_dLat + 90.0, 0.0, 180.0) * H / 180.0);
        } else if (!view.Project(s.m_dLon + 180.0, s.m_dLat + 90.0, true, x, y)) {
            continue;
        }
        x = std::floor(x);
        y = std::floor(y);
        aPoints.push_back({i, x, y});
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        // All markers are recorded before any label is placed, so each label avoids later
        // stations' markers too. It also avoids its own marker, which the centred box always
        // covers, so placement only accepts ring 1 or beyond.
        m_aMarkers.push_back({ix - 5, iy - 5, ix + 5, iy + 5});
    }

    // These brushes are function statics, made once and shared by every overlay.
    static const gfx::CSolidColorBrush s_brLabel(gfx::ColorF{0xFA / 255.f, 0xFA / 255.f, 0xFA / 255.f, 200 / 255.f});
    static const gfx::CSolidColorBrush s_brMarker(gfx::ColorF{0xFA / 255.f, 0xFA / 255.f, 0xFA / 255.f, 1.f});
    static const gfx::CSolidColorBrush s_brBlack(gfx::ColorF{0.f, 0.f, 0.f, 1.f});

    const std::int64_t t = wnd.m_tOffsetTime;
    const std::int64_t tClock = wnd.m_bUseOffsetTime ? wnd.m_tOffsetTime : wnd.GetHost().GetCurrentTime();
    const bool bNoDrawArea = !(view.rcDraw.Width() > 0.f && view.rcDraw.Height() > 0.f);
    // The clip is the draw rectangle, or the whole map rectangle when the draw rectangle is empty.
    rt.PushAxisAlignedClip(bNoDrawArea
                               ? view.MapRect()
                               : gfx::RectF{view.rcDraw.left, view.rcDraw.top, view.rcDraw.right, view.rcDraw.bottom});
    for (const SPoint& pt : aPoints) {
        CStation& station = pList->m_aStations[pt.nStation];
        const std::string strText = StationLabelText(station, o, t, tClock, Zone(station.m_strRegistryKey));
        const size_t nLabel = m_aLabelTexts.size();
        // A layout belongs to a label index, not to a station. It is reused while the text at that
        // index is unchanged, and the vector only shrinks when the format changes.
        if (m_apLayouts.size() <= nLabel) m_apLayouts.resize(nLabel + 1);
        auto& pLayout = m_apLayouts[nLabel];
        if (!pLayout || pLayout->GetText() != strText) {
            pLayout = std::make_unique<gfx::CTextLayout>(strText, *m_pFormat, 1000.f, 5000.f);
            ++m_nLayoutBuilds;
        }
        const gfx::TextMetrics tm = pLayout->GetMetrics();
        // Only labels placed earlier in this paint are obstacles, so the first stations get the
        // nearest free spots.
        const CLabelRect rc = PlaceStationLabel(pt.x, pt.y, tm.width, tm.height, m_aLabelRects, m_aMarkers,
                                                view.rcMap.right, view.rcMap.bottom);
        m_aLabelRects.push_back(rc);
        m_aLabelTexts.push_back(strText);

        // The leader line from the label's nearest edge, then the marker.
        gfx::PointF anchor;
        // When the point lies strictly between the box's sides, the line leaves the middle of the
        // bottom or top edge; otherwise it leaves the middle of the left or right edge.
        if (pt.x > rc.left && pt.x < rc.right)
            anchor = {(rc.left + rc.right) / 2.f, static_cast<float>(pt.y > rc.bottom ? rc.bottom : rc.top)};
        else
            anchor = {static_cast<float>(pt.x <= rc.left ? rc.left : rc.right), (rc.top + rc.bottom) / 2.f};
        // The 3-wide black line under the 2-wide light one gives the leader a dark outline.
        rt.DrawLine(anchor, {pt.x, pt.y}, s_brBlack, 3.f);
        rt.DrawLine(anchor, {pt.x, pt.y}, s_brLabel, 2.f);
        const gfx::EllipseF marker{{pt.x, pt.y}, fSize / 3.5f, fSize / 3.5f};
        rt.FillEllipse(marker, s_brMarker);
        rt.DrawEllipse(marker, s_brBlack, 1.f);
    }
    // The labels over everything else.
    for (size_t i = 0; i < m_aLabelRects.size(); ++i) {
        const CLabelRect& rc = m_aLabelRects[i];
        const gfx::CTextLayout& layout = *m_apLayouts[i];
        const float h = layout.GetMetrics().height;
        auto drawLabel = [&](float dx) {
            const gfx::RectF r{rc.left + dx, static_cast<float>(rc.top), rc.right + dx, static_cast<float>(rc.bottom)};
            const float fRadius = r.Height() / 6.f;
            rt.FillRoundedRectangle({r, fRadius, fRadius}, s_brLabel);
            rt.DrawRoundedRectangle({r, fRadius, fRadius}, s_brBlack, 1.f);
            // Insets of 0.25 h and 0.1 h match the box padding from PlaceStationLabel.
            rt.DrawTextLayout({r.left + 0.25f * h, r.top + 0.1f * h}, layout, s_brBlack);
        };
        drawLabel(0.f);
        // On the unzoomed map, a label crossing one edge is drawn again one map width over, at the
        // other edge.
        if (!view.IsZoomed()) {
            if (rc.right > view.rcMap.right)
                drawLabel(-W);
            else if (rc.left < view.rcMap.left)
                drawLabel(W);
        }
    }
    rt.PopAxisAlignedClip();
}

void InstallStationsOverlay(CTerravaneWnd& wnd)
{
    // The lambda owns the overlay through the shared pointer, so it lives as long as the layer.
    // The first target argument is ignored.
    auto pOverlay = std::make_shared<CStationsOverlay>();
    wnd.SetBackgroundLayer(
        EBackgroundLayer::StationsOverlay,
        [pOverlay](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pOverlay->Draw(w, rt); });
}
