/*
 * Works out the home location's sunrise and sunset texts and draws them as a two-column panel.
 * ComputeSunrisePanelTexts gets today's rise and set and tomorrow's rise from GetSunEvents.
 * ComposeSunrisePanelTexts then picks which sunrise to show and builds the times and countdown
 * labels. Draw rebuilds the formats when the size or time base changes and recomputes the texts
 * only for a new time or time base. It places the box clear of earlier panels, records its place
 * with the window, and paints in the appearance's style.
 */
#include "mapwnd/SunrisePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "astro/Sun.h"
#include "core/Appearance.h"
#include "core/Options.h"
#include "mapwnd/StationTime.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

constexpr const char* kPanelFamilies = "Consolas,Lucida console,Courier New";
constexpr int kOutlinedTime = 4;
constexpr int kOutlinedLabel = 6;

int SunString(bool bSunrise, const int64_t* pTime, bool bUTC, std::string* pstrText, int* pnStatus, double dLat,
              double dLon)
{
    // Without a time, the status stays SUN_NO_TIME, the seconds are 0 and the text is cleared.
    int nStatus = SUN_NO_TIME;
    const int s = pTime ? GetSunEventSeconds(bSunrise, *pTime, bUTC, dLat, dLon, &nStatus) : 0;
    if (pstrText) {
        if (nStatus == SUN_EVENT) {
            char sz[32];
            // For example, 23405 seconds gives "06:30:05".
            std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
            *pstrText = sz;
        } else if (nStatus == SUN_ALWAYS_UP) {
            *pstrText = "  :  :  ";
        } else if (nStatus == SUN_ALWAYS_DOWN) {
            *pstrText = "##:##:##";
        } else {
            pstrText->clear();
        }
    }
    if (pnStatus) *pnStatus = nStatus;
    return s;
}

// The event's time text and countdown label; nEvent in seconds of the day
// (may pass 86400 for the next day's sunrise).
void EventTexts(const char* pszName, int nNow, int nEvent, int nStatus, bool bUTC, std::string& strTime,
                std::string& strLabel)
{
    strLabel = pszName;
    // Without an event, the label is the bare name and strTime keeps what the caller put there
    // (for example "##:##:##").
    if (nStatus != SUN_EVENT) return;
    // Rounds to the nearest minute, as the overlay's countdown does.
    nEvent = (nEvent + 30) / 60 * 60;
    char sz[64];
    // Taking the hour modulo 24 shows a next-day sunrise (86400 or more) as its clock time, and
    // UTC adds "z". This replaces the HH:MM:SS text from SunString.
    std::snprintf(sz, sizeof sz, "%02d:%02d%s", nEvent / 3600 % 24, nEvent / 60 % 60, bUTC ? "z" : "");
    strTime = sz;
    if (nNow < 0) return;
    const int d = std::abs(nNow - nEvent);
    const int nHours = d / 3600;
    if (nHours >= 10) return;
    // "+" after the event, "-" before it. For example, nNow 25200 with an event at 23400 gives d =
    // 1800, which is "Sunrise +30m"; minutes are truncated, not rounded.
    const char* pszSign = nNow >= nEvent ? "+" : "-";
    if (nHours > 0)
        std::snprintf(sz, sizeof sz, "%s %s%dh%02dm", pszName, pszSign, nHours, d / 60 % 60);
    else
        std::snprintf(sz, sizeof sz, "%s %s%dm", pszName, pszSign, d / 60 % 60);
    strLabel = sz;
}

} // namespace

int CTerravaneWnd::GetSunriseString(const int64_t* pTime, bool bUTC, std::string* pstrText, int* pnStatus,
                                    double dLatDeg, double dLonDeg)
{
    return SunString(true, pTime, bUTC, pstrText, pnStatus, dLatDeg, dLonDeg);
}

int CTerravaneWnd::GetSunsetString(const int64_t* pTime, bool bUTC, std::string* pstrText, int* pnStatus,
                                   double dLatDeg, double dLonDeg)
{
    return SunString(false, pTime, bUTC, pstrText, pnStatus, dLatDeg, dLonDeg);
}

void GetSunEvents(std::int64_t t, bool bUTC, double dLat, double dLon, CSunEvent& rise, CSunEvent& set,
                  CSunEvent& nextRise)
{
    // Tomorrow's rise is asked for t + 86400, and 86400 is added to its seconds so all three
    // compare against today's second of day.
    rise.nSeconds = CTerravaneWnd::GetSunriseString(&t, bUTC, &rise.strText, &rise.nStatus, dLat, dLon);
    set.nSeconds = CTerravaneWnd::GetSunsetString(&t, bUTC, &set.strText, &set.nStatus, dLat, dLon);
    const std::int64_t tNext = t + 86400;
    nextRise.nSeconds =
        CTerravaneWnd::GetSunriseString(&tNext, bUTC, &nextRise.strText, &nextRise.nStatus, dLat, dLon) + 86400;
}

CSunrisePanelTexts ComposeSunrisePanelTexts(int u, const CSunEvent& rise, const CSunEvent& set,
                                            const CSunEvent& nextRise, bool bUTC)
{
    CSunrisePanelTexts texts;
    if (u < 0) {
        // No time of day: nothing to count from, and no time to show.
        texts.strRiseLabel = "Sunrise";
        texts.strSetLabel = "Sunset";
        return texts;
    }
    const CSunEvent* pRise = &rise;
    // Once today's sunrise is more than six hours past, tomorrow's is shown. For example, u 50000
    // and a rise at 23400 give 26600, which is more than 21600. bNextSunrise then puts sunset in
    // the left column.
    if (rise.nStatus == SUN_EVENT && u - rise.nSeconds > 21600) {
        texts.bNextSunrise = true;
        pRise = &nextRise;
    }
    // These are the SunString texts, which EventTexts replaces with HH:MM only for events.
    texts.strRiseTime = pRise->strText;
    texts.strSetTime = set.strText;
    EventTexts("Sunrise", u, pRise->nSeconds, pRise->nStatus, bUTC, texts.strRiseTime, texts.strRiseLabel);
    EventTexts("Sunset", u, set.nSeconds, set.nStatus, bUTC, texts.strSetTime, texts.strSetLabel);
    return texts;
}

CSunrisePanelTexts ComputeSunrisePanelTexts(std::int64_t t, bool bUTC, double dLat, double dLon)
{
    CSunEvent rise, set, nextRise;
    GetSunEvents(t, bUTC, dLat, dLon, rise, set, nextRise);
    return ComposeSunrisePanelTexts(GetSecondOfDay(t, bUTC), rise, set, nextRise, bUTC);
}

void CSunrisePanel::CalcSizes(float fVisibleHeight, int nZoom, float& fTimeSize, float& fLabelSize)
{
    static const SOptionRange& rangeZoom = COptions::Range("m_sunrise.nZoom");
    // The zoom is clamped to its range. For example, a visible height of 1000 and a zoom of 25
    // give k 1.5, a time size of 39 x 1.5 = 58.5 and a label size of 15 x 1.5 = 22.5.
    const float k = static_cast<float>(rangeZoom.Clamp(nZoom)) / 100.f + 1.25f;
    fTimeSize = std::floor(fVisibleHeight * 0.03f * 1.3f) * k;
    fLabelSize = std::floor(fVisibleHeight * 0.012f * 1.3f) * k;
}

void CSunrisePanel::Rebuild(bool bUTC)
{
    // Sizes are kept at least 1, and layouts made with the old formats are dropped.
    m_pTimeFormat = CreateTextFormat(kPanelFamilies, std::max(1.f, m_fTimeSize), 400);
    m_pLabelFormat = CreateTextFormat(kPanelFamilies, std::max(1.f, m_fLabelSize), 400);
    for (auto& p : m_apLayouts)
        p.reset();
    // The widest expected texts set the column sizes, so the box width does not follow the texts.
    // The "z" widens the time in UTC, which is why the time base is recorded.
    const gfx::TextMetrics tmTime =
        gfx::CTextLayout(bUTC ? "23:59z" : "23:59", *m_pTimeFormat, 1000.f, 5000.f).GetMetrics();
    const gfx::TextMetrics tmLabel = gfx::CTextLayout("Sunrise +9h59m", *m_pLabelFormat, 1000.f, 5000.f).GetMetrics();
    m_fTimeW = tmTime.width;
    m_fTimeH = tmTime.height;
    m_fLabelW = tmLabel.width;
    m_fLabelH = tmLabel.height;
    m_outlined.ResetStyle(kOutlinedTime);
    m_outlined.ResetStyle(kOutlinedLabel);
    m_bFormatUTC = bUTC;
}

void CSunrisePanel::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const COptions& o = wnd.GetOptions();
    const bool bUTC = o.m_time.bUTC;
    float fTimeSize = 0.f, fLabelSize = 0.f;
    CalcSizes(wnd.m_rcView.Height(), o.m_sunrise.nZoom, fTimeSize, fLabelSize);
    if (fTimeSize != m_fTimeSize || bUTC != m_bFormatUTC || !m_pTimeFormat) {
        m_fTimeSize = fTimeSize;
        m_fLabelSize = fLabelSize;
        Rebuild(bUTC);
    }

    // The texts, once per drawing time and time base.
    const std::int64_t t = wnd.m_tOffsetTime;
    // The texts are cached by drawing time and time base only; m_nTextBuilds counts the rebuilds.
    if (!m_bTextsValid || t != m_tTexts || bUTC != m_bTextsUTC) {
        m_texts = ComputeSunrisePanelTexts(t, bUTC, o.m_home.dLat, o.m_home.dLon);
        m_tTexts = t;
        m_bTextsUTC = bUTC;
        m_bTextsValid = true;
        ++m_nTextBuilds;
    }

    // The box.
    const float p = 0.25f * m_fTimeH;
    const float R = std::max(m_fLabelW, m_fTimeW);
    const float fWidth = 4.f * p + 2.f * R;
    const float c = p + m_fLabelH + 0.75f * m_fTimeH;
    const float m = wnd.m_rcMap.Width() * 0.5f / 100.f;
    const CMapRect& rcV = wnd.m_rcView;
    float fLeft, fTop;
    // Position 5 is the bottom-right corner, m in from the right and 2 m up from the bottom. Any
    // other value centres the box near the top, 1 % of the view height down.
    if (o.m_sunrise.nPosition == 5) {
        fLeft = rcV.right - m - fWidth;
        fTop = rcV.bottom - 2.f * m - c;
    } else {
        fLeft = rcV.left + (rcV.Width() - fWidth) / 2.f;
        fTop = rcV.top + rcV.Height() / 100.f;
    }
    const float fHeight = c + m;
    const float fRadius = (m + c) / 10.f;
    // Clear of the panels drawn before it (the clock): up from the bottom
    // corner (or in from it when there is no room above), down from the top.
    const CMapRect rcWanted{fLeft, fTop, fLeft + fWidth, fTop + fHeight};
    const CMapRect rcBox = o.m_sunrise.nPosition == 5
                               ? wnd.PlaceClearOfPanels(rcWanted, {EPanelMove::Up, EPanelMove::Left}, m)
                               : wnd.PlaceClearOfPanels(rcWanted, {EPanelMove::Down}, m);
    fLeft = rcBox.left;
    fTop = rcBox.top;
    // Both the whole box and its area inset by p on the left and p / 2 at the top are recorded.
    wnd.AddPanelPlace(EFrameLayer::SunrisePanel, {fLeft, fTop, fLeft + fWidth, fTop + fHeight},
                      {fLeft + p, fTop + p / 2.f, fLeft + fWidth, fTop + fHeight});
    m_box = {fLeft, fTop, fWidth, fHeight, fRadius, p, R, m_fLabelH};

    // The items: labels above, times below, two columns.
    const std::string* apTexts[4] = {
        m_texts.bNextSunrise ? &m_texts.strSetLabel : &m_texts.strRiseLabel,
        m_texts.bNextSunrise ? &m_texts.strSetTime : &m_texts.strRiseTime,
        m_texts.bNextSunrise ? &m_texts.strRiseLabel : &m_texts.strSetLabel,
        m_texts.bNextSunrise ? &m_texts.strRiseTime : &m_texts.strSetTime,
    };
    for (int i = 0; i < 4; ++i) {
        const gfx::CTextFormat& format = (i % 2 == 0) ? *m_pLabelFormat : *m_pTimeFormat;
        auto& pLayout = m_apLayouts[static_cast<size_t>(i)];
        // A layout is rebuilt only when its text changed; the formats were already refreshed by
        // Rebuild.
        if (!pLayout || pLayout->GetText() != *apTexts[i])
            pLayout = std::make_unique<gfx::CTextLayout>(*apTexts[i], format, 1000.f, 5000.f);
    }
    // The label row starts p / 2 below the box top and is one label height tall. The time fills
    // the rest of the column down to the box bottom.
    auto itemRect = [&](int i, float x0, float y0) {
        const float fColLeft = (i < 2) ? x0 + p : x0 + 3.f * p + R;
        const float fColRight = (i < 2) ? x0 + 2.f * p + R : x0 + fWidth;
        const float fLabelTop = y0 + p / 2.f, fLabelBottom = fLabelTop + m_fLabelH;
        return (i % 2 == 0) ? gfx::RectF{fColLeft, fLabelTop, fColRight, fLabelBottom}
                            : gfx::RectF{fColLeft, fLabelBottom, fColRight, y0 + fHeight};
    };

    const CAppearanceSettings& ap = PanelAppearance(wnd);
    const gfx::CSolidColorBrush brBack(PanelColour(ap.GetD2DColour(ap.m_sunrise)));
    const gfx::CSolidColorBrush brText(PanelColour(CAppearanceSettings::ToColourF(ap.GetTextColour())));
    auto drawPlain = [&](gfx::CRenderTarget& target, float x0, float y0) {
        target.FillRoundedRectangle({{x0, y0, x0 + fWidth, y0 + fHeight}, fRadius, fRadius}, brBack);
        for (int i = 0; i < 4; ++i) {
            const gfx::RectF rc = itemRect(i, x0, y0);
            target.DrawTextLayout({rc.left, rc.top}, *m_apLayouts[static_cast<size_t>(i)], brText);
        }
    };
    switch (ap.m_sunrise.eStyle) {
    case AppearanceStyleShadow: {
        // The shadow style paints the plain panel at the origin of an offscreen target the size of
        // the box, then composes it with its shadow at the box position.
        auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{fWidth, fHeight});
        if (!pOff || !pOff->IsValid()) return; // the next paint tries again
        pOff->BeginDraw();
        pOff->Clear(gfx::ColorF{0, 0, 0, 0});
        drawPlain(*pOff, 0.f, 0.f);
        pOff->EndDraw();
        m_shadow.DrawPanelShadow(rt, *pOff, m_shadow.m_fShadowOffset, m_shadow.m_fShadowOffset, fLeft, fTop);
        break;
    }
    case AppearanceStyleSolid:
        drawPlain(rt, fLeft, fTop);
        break;
    // Any other style draws each text outlined, centred in its item rectangle, under its own style
    // slot (labels 6, times 4), without the layouts.
    default:
        rt.FillRoundedRectangle({{fLeft, fTop, fLeft + fWidth, fTop + fHeight}, fRadius, fRadius}, brBack);
        m_outlined.SetColours(ap.GetBackColour(), ap.GetTextColour());
        for (int i = 0; i < 4; ++i) {
            const gfx::RectF rc = itemRect(i, fLeft, fTop);
            const bool bLabel = i % 2 == 0;
            m_outlined.DrawOutlinedText(rt, bLabel ? kOutlinedLabel : kOutlinedTime, *apTexts[i],
                                        bLabel ? std::max(1.f, m_fLabelSize) : std::max(1.f, m_fTimeSize),
                                        (rc.left + rc.right) / 2.f, (rc.top + rc.bottom) / 2.f);
        }
        break;
    }
}

void InstallSunrisePanel(CTerravaneWnd& wnd)
{
    // The lambda owns the panel through the shared pointer, so it lives as long as the frame
    // layer. The first target argument is ignored.
    auto pPanel = std::make_shared<CSunrisePanel>();
    wnd.SetFrameLayer(EFrameLayer::SunrisePanel,
                      [pPanel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pPanel->Draw(w, rt); });
}
