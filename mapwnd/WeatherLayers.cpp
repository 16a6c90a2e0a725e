/*
 * Draws the aurora forecast as a world overlay with its legend panel, and the space-weather values
 * panel, from the data shared for the current frame through GetFrameWeather. The aurora grid is
 * turned into a pixel buffer through a 1000-entry colour ramp, and the bitmap is rebuilt only when
 * its size, the data's update count, the hemisphere choices or the ramp level change. The legend
 * reads the largest probability that the last overlay build found, so Install hands one
 * CAuroraLayer to both the background-layer and frame-layer callbacks. Both panels size their
 * fonts from the map, move clear of panels already placed, register their place, and draw either
 * directly or through an off-screen target for the shadow style.
 */
#include "mapwnd/WeatherLayers.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "core/Appearance.h"
#include "core/DownloadFailures.h"
#include "core/Options.h"
#include "feeds/AuroraData.h"
#include "feeds/SpaceWeather.h"
#include "mapwnd/PanelShadow.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

constexpr const char* kPanelFamilies = "Consolas,Lucida console,Courier New";

gfx::ColorF ToColor(const CColourF& c)
{
    return gfx::ColorF{c.r, c.g, c.b, c.a};
}

// The top byte of n is ignored and the caller's fAlpha is used, so a premultiplied ramp entry
// drawn this way shows its colour channels at full opacity.
gfx::ColorF ArgbToColor(std::uint32_t n, float fAlpha)
{
    return gfx::ColorF{((n >> 16) & 0xFF) / 255.f, ((n >> 8) & 0xFF) / 255.f, (n & 0xFF) / 255.f, fAlpha};
}

// Falls back to a default-constructed settings object, built once, when the window has none.
const CAppearanceSettings& Appearance(const CTerravaneWnd& wnd)
{
    static const CAppearanceSettings s_default;
    return wnd.m_pAppearance ? *wnd.m_pAppearance : s_default;
}

void ReplaceAll(std::string& str, const std::string& strFrom, const std::string& strTo)
{
    // The search resumes after the inserted text, so a replacement that contains strFrom is not
    // scanned again. Each call makes one pass, which is why ForecastText can insert "UTC" after
    // its "T" pass without that T being replaced.
    for (std::size_t n = 0; (n = str.find(strFrom, n)) != std::string::npos; n += strTo.size())
        str.replace(n, strFrom.size(), strTo);
}

} // namespace

// One function-local instance for the whole process, created on the first call; every layer here
// reads the frame's aurora and space-weather copies through it.
CFrameWeather& GetFrameWeather()
{
    static CFrameWeather s_weather;
    return s_weather;
}

// ---------------------------------------------------------------------------
// Aurora layer

CAuroraLayer::Ramp CAuroraLayer::BuildRamp(int nLevel)
{
    struct SStop {
        int v, r, g, b;
    };
    static const SStop aStops[] = {
        {0, 0, 0, 0},       {30, 0, 0, 0},      {70, 39, 182, 38},  {100, 3, 230, 1},   {150, 15, 236, 0},
        {200, 29, 243, 0},  {250, 41, 250, 1},  {300, 63, 254, 0},  {350, 113, 254, 0}, {400, 165, 255, 1},
        {450, 219, 255, 0}, {500, 254, 249, 0}, {549, 255, 229, 0}, {599, 254, 208, 1}, {649, 255, 185, 0},
        {699, 255, 164, 1}, {749, 255, 141, 2}, {799, 255, 113, 1}, {849, 255, 47, 0},  {899, 248, 0, 0},
        {949, 222, 0, 0},   {999, 201, 7, 0},
    };
    // The first two stops are given alpha 0 and every later stop alpha L. This makes the low end
    // of the ramp fade in: for v = 50, between stops 30 (alpha 0) and 70 (alpha L), Mix gives
    // (L*20 + 0*20)/40 = L/2.
    const int L = std::clamp(nLevel, 0, 255);
    auto Alpha = [L](std::size_t i) { return i < 2 ? 0 : L; };
    Ramp ramp{};
    // Entry 0 is never written and stays 0, fully transparent.
    for (int v = 1; v < kRampSize; ++v) {
        std::size_t i = 0;
        // Finds the last stop whose v is at or below v; an exact hit, or a v past the final stop,
        // takes that stop's values unmixed.
        while (i + 1 < std::size(aStops) && aStops[i + 1].v <= v)
            ++i;
        std::int64_t a, r, g, b;
        if (aStops[i].v == v || i + 1 >= std::size(aStops)) {
            a = Alpha(i), r = aStops[i].r, g = aStops[i].g, b = aStops[i].b;
        } else {
            const SStop& s0 = aStops[i];
            const SStop& s1 = aStops[i + 1];
            const double d = s1.v - s0.v;
            auto Mix = [&](double c0, double c1) {
                // Linear interpolation weighted by distance to each stop, rounded and clamped to
                // one byte.
                return std::clamp<std::int64_t>(std::llround((c1 * (v - s0.v) + c0 * (s1.v - v)) / d), 0, 255);
            };
            a = Mix(Alpha(i), Alpha(i + 1));
            r = Mix(s0.r, s1.r);
            g = Mix(s0.g, s1.g);
            b = Mix(s0.b, s1.b);
        }
        ramp[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>((a << 24) | (r << 16) | (g << 8) | b);
    }
    return ramp;
}

std::uint32_t CAuroraLayer::Premultiply(std::uint32_t n)
{
    const std::uint32_t a = n >> 24;
    // Scales each channel by alpha with rounding, for example a = 128 and c = 255 gives (32640 +
    // 127) / 255 = 128.
    auto P = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (P((n >> 16) & 0xFF) << 16) | (P((n >> 8) & 0xFF) << 8) | P(n & 0xFF);
}

int CAuroraLayer::ComputePixels(const CAuroraCopy& aurora, bool bNorth, bool bSouth, int nLevel, std::uint32_t nWidth,
                                std::uint32_t nHeight, std::vector<std::uint32_t>& aPixels)
{
    // The ramp is rebuilt and premultiplied only when the level changes; m_nRampLevel records that
    // the stored ramp is the premultiplied one for that level.
    if (m_nRampLevel != nLevel) {
        m_ramp = BuildRamp(nLevel);
        for (auto& n : m_ramp)
            n = Premultiply(n);
        m_nRampLevel = nLevel;
    }
    aPixels.assign(static_cast<std::size_t>(nWidth) * nHeight, 0);
    int nLargest = 0;
    for (std::uint32_t nRow = 0; nRow < nHeight; ++nRow) {
        // Rows are counted from the top but the latitude index from the bottom: with nHeight 180,
        // row 0 gives y = 179 and a = 179.
        const std::uint32_t y = nHeight - 1 - nRow; // distance from the bottom edge
        const float a = static_cast<float>(y) * 180.f / static_cast<float>(nHeight);
        const int nLatIndex =
            aurora.bRowCopied ? static_cast<int>(std::floor(a)) + 1 : static_cast<int>(std::lround(a));
        // A band of rows around the middle, index 71..109, is left transparent; index 90 is the
        // divide between the two hemisphere choices tested next.
        if (nLatIndex >= 71 && nLatIndex <= 109) continue;
        if (!((bNorth && nLatIndex > 90) || (bSouth && nLatIndex < 90))) continue;
        const int nGridLat = std::clamp(static_cast<int>(std::floor(a)), 0, CAuroraData::kLatitudes - 1);
        std::uint32_t* pRow = aPixels.data() + static_cast<std::size_t>(nRow) * nWidth;
        for (std::uint32_t x = 0; x < nWidth; ++x) {
            // The left edge reads grid longitude 180 and the centre column wraps to 0, e.g. with W
            // = 720, x = 360 gives o = 360, which becomes 0.
            float o = static_cast<float>(x) * 360.f / static_cast<float>(nWidth) + 180.f;
            if (o >= 360.f) o -= 360.f;
            const int nLon = std::clamp(static_cast<int>(std::floor(o)), 0, CAuroraData::kLongitudes - 1);
            // The grid is stored longitude-major: kLatitudes entries per longitude.
            const int p = aurora.grid[static_cast<std::size_t>(nLon) * CAuroraData::kLatitudes +
                                      static_cast<std::size_t>(nGridLat)];
            // A probability of 45 selects entry 450; values outside 0..99 are clamped to 0 and
            // 999.
            const int nIndex = static_cast<int>(std::clamp<long long>(static_cast<long long>(p) * 10, 0, 999));
            pRow[x] = m_ramp[static_cast<std::size_t>(nIndex)];
            // The largest raw value only over the rows drawn, which the legend's marker and title
            // show.
            nLargest = std::max(nLargest, p);
        }
    }
    return nLargest;
}

void CAuroraLayer::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const CAuroraCopy* pAurora = GetFrameWeather().pAurora;
    if (!pAurora) return;
    // No forecast: the legend says why when its download failed, else it
    // is not drawn.
    const std::optional<SDownloadFailure> failure =
        pAurora->bValid ? std::nullopt : GetDownloadFailures().Get(EDownload::Aurora);
    if (!pAurora->bValid && !failure) return;
    const COptions& o = wnd.GetOptions();
    // The overlay is worked out at about the size the world is shown at,
    // never at the full size of the night map.
    const double dZoom = std::max(1.0, wnd.m_viewport.m_nZoom / 100.0);
    // The overlay width follows the map's on-screen width times DPI scale and zoom (never below
    // 1), clamped to 360..4096: a 1200-pixel map at 1.25 scale and zoom 150 gives 2250 by 1125.
    const std::uint32_t W =
        static_cast<std::uint32_t>(std::clamp(std::lround(wnd.m_rcMap.Width() * wnd.m_fDpiScale * dZoom), 360L, 4096L));
    const std::uint32_t H = W / 2;
    const int nLevel = o.m_aurora.nLevel;
    // nLevel differing from m_nRampLevel also forces a rebuild, and ComputePixels then updates
    // m_nRampLevel; an empty m_overlay forces the first build.
    if (W != m_nWidth || H != m_nHeight || pAurora->nUpdates != m_nUpdates || o.m_aurora.bNorth != m_bNorth ||
        o.m_aurora.bSouth != m_bSouth || nLevel != m_nRampLevel || !m_overlay) {
        m_nLargest = ComputePixels(*pAurora, o.m_aurora.bNorth, o.m_aurora.bSouth, nLevel, W, H, m_aPixels);
        m_nWidth = W;
        m_nHeight = H;
        m_nUpdates = pAurora->nUpdates;
        m_bNorth = o.m_aurora.bNorth;
        m_bSouth = o.m_aurora.bSouth;
        m_overlay = gfx::CBitmap::FromPixels(m_aPixels.data(), W, H);
        ++m_nBuilds;
    }
    wnd.DrawWorldBitmap(rt, m_overlay, false);
}

std::string CAuroraLayer::ForecastText(const std::string& strForecastTime)
{
    std::string str = strForecastTime;
    // The "T" pass must come before the "Z" pass, which inserts text containing a T.
    ReplaceAll(str, "T", " ");
    ReplaceAll(str, "Z", " (UTC)");
    return "For " + str;
}

std::vector<std::string> CAuroraLayer::StatusLines(const CAuroraCopy& aurora, std::int64_t tNow)
{
    const std::optional<SDownloadFailure> failure = GetDownloadFailures().Get(EDownload::Aurora);
    if (!failure) return {};
    // When an older forecast is still valid, its first line is reworded to say the shown forecast
    // is stale.
    std::vector<std::string> a = DownloadFailureLines(*failure, tNow, 32);
    // A forecast from before the failure is still shown.
    if (aurora.bValid) a.front() = "Not updated: download failed";
    return a;
}

void CAuroraLayer::DrawLegend(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const CAuroraCopy* pAurora = GetFrameWeather().pAurora;
    if (!pAurora) return;
    // No forecast: the legend says why when its download failed, else it
    // is not drawn. With a forecast, a failed download since is said under
    // it.
    const std::vector<std::string> aStatus = StatusLines(*pAurora, std::time(nullptr));
    if (!pAurora->bValid && aStatus.empty()) return;
    const CAppearanceSettings& ap = Appearance(wnd);
    const CMapRect& rcMap = wnd.m_rcMap;
    const std::string strForecast = ForecastText(pAurora->strForecastTime);
    // Font height is 1.5% of the map height, at least 1; both text formats are rebuilt only when
    // that size changes.
    const float s = std::max(1.f, rcMap.Height() * 0.015f);
    if (s != m_fFontSize || !m_pMain) {
        m_fFontSize = s;
        m_pMain = CreateTextFormat(kPanelFamilies, s, 500);
        m_pTitle = CreateTextFormat(kPanelFamilies, 0.6f * s, 500);
        for (auto* p : {m_pMain.get(), m_pTitle.get()}) {
            p->SetTextAlignment(gfx::TextAlignment::Center);
            p->SetParagraphAlignment(gfx::ParagraphAlignment::Center);
        }
    }
    const gfx::TextMetrics tm = gfx::CTextLayout(strForecast, *m_pMain, 1000.f, 5000.f).GetMetrics();
    const float h = tm.height;
    float w = tm.width;
    // Status lines widen the box only when they are drawn under a valid forecast; the failure-only
    // box measures its own lines below.
    if (pAurora->bValid) {
        for (const std::string& str : aStatus)
            w = std::max(w, gfx::CTextLayout(str, *m_pMain, 1000.f, 5000.f).GetMetrics().width);
    }
    const float hpad = h / 1.5f;
    const float L0 = rcMap.left + rcMap.Width() / 200.f;
    const float fBoxW = 2.f * hpad + w;
    // Four rows of h: the percent labels, the bar, the forecast time and a half-row margin split
    // above and below, plus one row per status line.
    const float fBoxH = (4.f + (pAurora->bValid ? static_cast<float>(aStatus.size()) : 0.f)) * h;
    // Down, clear of the panels drawn before it (the DX-spot status line).
    const float T0 = rcMap.top + std::max(rcMap.Height() / 100.f, 1.5f * wnd.m_fTimeZoneStripHeight);
    const CMapRect rcBox = wnd.PlaceClearOfPanels({L0, T0, L0 + fBoxW, T0 + fBoxH}, {EPanelMove::Down, EPanelMove::Right},
                                                  rcMap.Width() / 200.f);
    const float L = rcBox.left, T = rcBox.top;
    // The second rectangle is the inner area from half a row inside down to the forecast line.
    wnd.AddPanelPlace(EFrameLayer::AuroraLegend, {L, T, L + fBoxW, T + fBoxH},
                      {L + h / 2.f, T + h / 2.f, L + fBoxW - h / 2.f, T + 3.75f * h});

    const gfx::CSolidColorBrush brPanel(ToColor(ap.GetD2DColour(ap.m_aurora)));
    const gfx::CSolidColorBrush brText(ToColor(CAppearanceSettings::ToColourF(ap.GetTextColour())));
    if (!pAurora->bValid) {
        // The legend's box with its title and the lines of the failure.
        std::vector<std::string> aLines = aStatus;
        aLines.insert(aLines.begin(), "Aurora Probability");
        float fWidest = 0.f;
        for (const std::string& str : aLines)
            fWidest = std::max(fWidest, gfx::CTextLayout(str, *m_pMain, 1000.f, 5000.f).GetMetrics().width);
        // One row per line plus a half-row margin above and below; lines start half a row from the
        // top.
        const float fW = 2.f * hpad + fWidest, fH = (static_cast<float>(aLines.size()) + 1.f) * h;
        const gfx::RoundedRect rr{gfx::RectF{L, T, L + fW, T + fH}, h / 2.5f, h / 2.5f};
        rt.FillRoundedRectangle(rr, brPanel);
        rt.DrawRoundedRectangle(rr, brText, 1.f);
        for (std::size_t i = 0; i < aLines.size(); ++i) {
            const float y = T + h / 2.f + static_cast<float>(i) * h;
            rt.DrawText(aLines[i], *m_pMain, gfx::RectF{L, y, L + fW, y + h}, brText);
        }
        wnd.m_rcLegend = {L, T, L + fW, T + fH};
        wnd.m_bLegendDrawn = true;
        return;
    }
    const gfx::CSolidColorBrush brBlack(gfx::ColorF{0.f, 0.f, 0.f, 1.f});
    const Ramp& ramp = m_nRampLevel >= 0 ? m_ramp : (m_ramp = BuildRamp(wnd.GetOptions().m_aurora.nLevel));

    // Draws at x, y so the same steps serve the window target and the off-screen target, which
    // uses origin 0, 0.
    auto drawBox = [&](gfx::CRenderTarget& target, float x, float y) {
        const gfx::RoundedRect rr{gfx::RectF{x, y, x + fBoxW, y + fBoxH}, fBoxH / 10.f, fBoxH / 10.f};
        target.FillRoundedRectangle(rr, brPanel);
        target.DrawRoundedRectangle(rr, brText, 1.f);
        for (float fFraction : {0.1f, 0.5f, 0.9f}) {
            // Labels for 10, 50 and 90% sit over their points along the text width w, offset by
            // half a row.
            const float cx = x + h / 2.f + fFraction * w;
            const std::string str = std::to_string(static_cast<int>(std::lround(fFraction * 100))) + "%";
            target.DrawText(str, *m_pMain,
                            gfx::RectF{cx - fBoxW / 2.f, y + h / 2.f + h / 8.f, cx + fBoxW / 2.f, y + h + h / 8.f},
                            brText);
        }
        const gfx::RectF rcBar{x + hpad, y + 1.5f * h, x + hpad + w, y + 2.5f * h};
        const gfx::RectF rcInset{rcBar.left + 1.f, rcBar.top + 1.f, rcBar.right - 1.f, rcBar.bottom - 1.f};
        // About one stop per 5 pixels of inset, 2..100: a 299-pixel inset gives (299 + 1) / 5 = 60
        // stops.
        const int n = std::max(2, std::min(100, static_cast<int>((rcInset.right - rcInset.left + 1.f) / 5.f)));
        std::vector<gfx::GradientStop> aStops;
        for (int i = 0; i < n; ++i) {
            // Stop i reads ramp entry i/n*1000, kept off the transparent entry 0: with 60 stops,
            // stop 30 reads entry 500.
            const int nEntry = std::clamp(static_cast<int>(static_cast<float>(i) / n * 1000.f), 1, 999);
            aStops.push_back({static_cast<float>(i) / n, ArgbToColor(ramp[static_cast<std::size_t>(nEntry)], 1.f)});
        }
        const gfx::CLinearGradientBrush brBar(std::move(aStops), gfx::PointF{rcInset.left, rcInset.top},
                                              gfx::PointF{rcInset.right, rcInset.bottom});
        target.FillRectangle(rcInset, brBar);
        const float m = static_cast<float>(std::clamp(m_nLargest, 0, 100));
        // A 1-pixel black tick at the largest probability along the bar: 40 with a 299-pixel inset
        // lands 120 pixels from its left, less half a pixel, reaching h/8 above and below the bar.
        const float xm = m * (rcInset.right - rcInset.left + 1.f) / 100.f + rcInset.left - 0.5f;
        target.FillRectangle(gfx::RectF{xm, rcInset.top - h / 8.f, xm + 1.f, rcInset.bottom + h / 8.f}, brBlack);
        target.DrawRectangle(rcBar, brText, 1.f);
        target.DrawText("Aurora Probability " + std::to_string(m_nLargest) + "%", *m_pTitle, rcBar, brBlack);
        target.DrawText(strForecast, *m_pMain, gfx::RectF{x, y + 2.75f * h, x + fBoxW, y + 3.75f * h}, brText);
        for (std::size_t i = 0; i < aStatus.size(); ++i) {
            const float yLine = y + 3.75f * h + static_cast<float>(i) * h;
            target.DrawText(aStatus[i], *m_pMain, gfx::RectF{x, yLine, x + fBoxW, yLine + h}, brText);
        }
    };
    // The shadow style draws the box off-screen and composites it with its shadow; if no
    // off-screen target can be made, the box is drawn directly below.
    if (ap.m_aurora.eStyle == AppearanceStyleShadow) {
        if (auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{fBoxW, fBoxH})) {
            pOff->BeginDraw();
            pOff->Clear(gfx::ColorF{0, 0, 0, 0});
            drawBox(*pOff, 0.f, 0.f);
            pOff->EndDraw();
            static CPanelShadow s_shadow;
            s_shadow.DrawPanelShadow(rt, *pOff, s_shadow.m_fShadowOffset, s_shadow.m_fShadowOffset, L, T);
            // The legend's recorded rectangle includes the shadow offset.
            wnd.m_rcLegend = {L, T, L + fBoxW + s_shadow.m_fShadowOffset, T + fBoxH + s_shadow.m_fShadowOffset};
            wnd.m_bLegendDrawn = true;
            return;
        }
    }
    drawBox(rt, L, T);
    wnd.m_rcLegend = {L, T, L + fBoxW, T + fBoxH};
    wnd.m_bLegendDrawn = true;
}

void CAuroraLayer::Install(CTerravaneWnd& wnd)
{
    // Both callbacks hold the same shared layer, so the legend sees the ramp and largest value
    // left by the overlay's last build, and the layer lives as long as either callback.
    auto pLayer = std::make_shared<CAuroraLayer>();
    wnd.SetBackgroundLayer(EBackgroundLayer::Aurora, [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                              gfx::CRenderTarget& rt) { pLayer->Draw(w, rt); });
    wnd.SetFrameLayer(EFrameLayer::AuroraLegend, [pLayer](CTerravaneWnd& w, gfx::CRenderTarget&,
                                                          gfx::CRenderTarget& rt) { pLayer->DrawLegend(w, rt); });
}

// ---------------------------------------------------------------------------
// Space-weather panel

std::vector<std::string> CSpaceWeatherPanel::Lines(const CSpaceWeather* p)
{
    const int nFlux = p ? p->m_dsd.current.nFlux : 0;
    const int nAreas = p ? p->m_dsd.current.nAreas : 0;
    const int nSunspots = p ? p->m_dsd.current.nSunspots : 0;
    const int nA = p ? p->m_dgd.nA : 0;
    const int nK = p ? p->m_dgd.nK : 0;
    std::vector<std::string> a = {
        "Solar flux .: " + std::to_string(nFlux),
        "Regions ....: " + std::to_string(nAreas),
        "Sunspots ...: " + std::to_string(nSunspots),
        "A,K ........: " + std::to_string(nA) + "," + std::to_string(nK),
    };
    // Missing values, stored as -1, are shown as "-".
    for (std::string& str : a)
        ReplaceAll(str, "-1", "-");
    // Dst is shown only when flagged valid and below 9999.
    if (p && p->m_dst.bValid && p->m_dst.nValue < 9999)
        a.push_back("Dst ........: " + std::to_string(p->m_dst.nValue));
    else
        a.push_back("Dst ........: -");
    return a;
}

std::vector<std::string> CSpaceWeatherPanel::StatusLines(const CSpaceWeather* p, std::int64_t tNow)
{
    if (!p) return {};
    const CDownloadFailures& failures = GetDownloadFailures();
    std::optional<SDownloadFailure> failure;
    // Only the first missing value, in the order flux, A index, Dst, picks the failure that is
    // reported.
    if (p->m_dsd.current.nFlux == -1) failure = failures.Get(EDownload::DSD);
    if (!failure && p->m_dgd.nA == -1) failure = failures.Get(EDownload::DGD);
    if (!failure && !(p->m_dst.bValid && p->m_dst.nValue < 9999)) failure = failures.Get(EDownload::DST);
    if (!failure) return {};
    // As wide as the panel's own lines are, about.
    std::vector<std::string> a = DownloadFailureLines(*failure, tNow, 24);
    // At most 7 failure lines are kept.
    if (a.size() > 7) a.resize(7);
    return a;
}

void CSpaceWeatherPanel::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const COptions& o = wnd.GetOptions();
    const CAppearanceSettings& ap = Appearance(wnd);
    const float H = wnd.m_rcView.Height();
    // Font height scales with the view height and the panel's zoom option: H = 750 and zoom 100
    // give 20, never below 1.
    const float S = std::max(1.f, (H / 750.f) * (o.m_space.nZoom * 20.f / 100.f));
    if (S != m_fFontSize || !m_pFormat) {
        m_fFontSize = S;
        m_pFormat = CreateTextFormat(kPanelFamilies, S, 500);
        // Cached layouts were made with the old format, so a size change drops them all.
        for (auto& p : m_apLayouts)
            p.reset();
    }
    std::vector<std::string> aLines = Lines(GetFrameWeather().pSpaceWeather);
    std::size_t nLongest = 0;
    // The width comes from the longest of the first four lines only; the Dst line and status lines
    // are measured separately.
    for (std::size_t i = 1; i < 4; ++i)
        if (aLines[i].size() > aLines[nLongest].size()) nLongest = i;
    const gfx::TextMetrics tm = gfx::CTextLayout(aLines[nLongest], *m_pFormat, 1000.f, 5000.f).GetMetrics();
    const float h = tm.height;
    float w = tm.width;
    // Why values are missing, below them.
    for (std::string& str : StatusLines(GetFrameWeather().pSpaceWeather, std::time(nullptr))) {
        w = std::max(w, gfx::CTextLayout(str, *m_pFormat, 1000.f, 5000.f).GetMetrics().width);
        aLines.push_back(std::move(str));
    }
    const float M = wnd.m_rcMap.Width() * 0.005f;
    // Panel height is one row per line plus a margin M above and below; width leaves 1.5M before
    // the text and 1.5M after.
    const float P = static_cast<float>(aLines.size()) * h + 2.f * M;
    const float fW = w + 3.f * M;
    const float left0 = wnd.m_rcView.left + M;
    // Up from the bottom corner, clear of the panels drawn before it (the
    // clock, the sunrise panel), never out of the visible map.
    const CMapRect rcBox = wnd.PlaceClearOfPanels(
        {left0, wnd.m_rcView.top + H - P - M, left0 + fW, wnd.m_rcView.top + H - M}, {EPanelMove::Up, EPanelMove::Right},
        M);
    const float left = rcBox.left, top = rcBox.top;
    // The second rectangle covers the five value lines, starting where the text starts.
    wnd.AddPanelPlace(EFrameLayer::SpaceWeather, {left, top, left + fW, top + P},
                      {left + 1.5f * M, top + M, left + fW, top + M + 5.f * h});

    int nAlpha = ap.m_spaceWx.bDefaultAlpha ? ap.m_nAlpha : ap.m_spaceWx.nAlpha;
    // The outline style has a transparent background and the shadow style an opaque one; other
    // styles use the panel's own alpha or the shared default.
    if (ap.m_spaceWx.eStyle == AppearanceStyleOutline)
        nAlpha = 0;
    else if (ap.m_spaceWx.eStyle == AppearanceStyleShadow)
        nAlpha = 255;
    const gfx::CSolidColorBrush brBack(ToColor(CAppearanceSettings::ToColourF(ap.GetBackColour(), nAlpha)));
    const gfx::CSolidColorBrush brText(ToColor(CAppearanceSettings::ToColourF(ap.GetTextColour())));
    const gfx::CSolidColorBrush brOutline(gfx::ColorF{0.f, 0.f, 0.f, 1.f});
    // A layout is made again only when its line's text changed since the last frame.
    for (std::size_t i = 0; i < aLines.size(); ++i)
        if (!m_apLayouts[i] || m_apLayouts[i]->GetText() != aLines[i])
            m_apLayouts[i] = std::make_unique<gfx::CTextLayout>(aLines[i], *m_pFormat, 1000.f, 5000.f);

    auto drawBox = [&](gfx::CRenderTarget& target, float x, float y, bool bOutlined) {
        target.FillRoundedRectangle(gfx::RoundedRect{gfx::RectF{x, y, x + fW, y + P}, P / 20.f, P / 20.f}, brBack);
        for (std::size_t i = 0; i < aLines.size(); ++i) {
            const gfx::PointF pt{x + 1.5f * M, y + M + static_cast<float>(i) * h};
            if (bOutlined)
                target.DrawOutlinedTextLayout(pt, *m_apLayouts[i], brOutline, std::max(1.f, S / 10.f), brText);
            else
                target.DrawTextLayout(pt, *m_apLayouts[i], brText);
        }
    };
    if (ap.m_spaceWx.eStyle == AppearanceStyleShadow) {
        if (auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{fW, P})) {
            pOff->BeginDraw();
            pOff->Clear(gfx::ColorF{0, 0, 0, 0});
            drawBox(*pOff, 0.f, 0.f, false);
            pOff->EndDraw();
            static CPanelShadow s_shadow;
            s_shadow.DrawPanelShadow(rt, *pOff, s_shadow.m_fShadowOffset, s_shadow.m_fShadowOffset, left, top);
        }
        return;
    }
    // Styles other than solid draw the text with a black outline around the text colour, at least
    // 1 wide.
    drawBox(rt, left, top, ap.m_spaceWx.eStyle != AppearanceStyleSolid);
}

void CSpaceWeatherPanel::Install(CTerravaneWnd& wnd)
{
    auto pPanel = std::make_shared<CSpaceWeatherPanel>();
    wnd.SetFrameLayer(EFrameLayer::SpaceWeather,
                      [pPanel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pPanel->Draw(w, rt); });
}

void InstallWeatherLayers(CTerravaneWnd& wnd)
{
    CAuroraLayer::Install(wnd);
    CSpaceWeatherPanel::Install(wnd);
}
