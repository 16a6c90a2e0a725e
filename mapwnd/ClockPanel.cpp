/*
 * Shows the clock panel centred at the bottom of the view. ComputeClockRows turns the displayed
 * time into one or two rows of texts (local, UTC or both), using the configured Windows zone
 * record or the computer's own zone. CClockPanel::Draw sizes the panel from the view height and
 * rebuilds its text formats and measurements when the font, size, weight or seconds setting
 * changes. It then lays out one row, or two rows side by side. DrawRow paints a row in the solid,
 * outline, shadow or 3D style; the 3D style keeps lit pictures keyed by text and shape, so an
 * unchanged row is redrawn from the cache. InstallClockPanel registers one shared panel as the
 * window's clock layer.
 */
#include "mapwnd/ClockPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "core/Appearance.h"
#include "core/CivilDate.h"
#include "core/FontFamilies.h"
#include "core/Options.h"
#include "core/OptionsTimeZone.h"
#include "mapwnd/Contrast.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

using civil::DaysFromCivil;
using civil::DaysInMonth;

// A transition of a Windows time-zone record in year y, as wall-clock
// seconds since 1970; false when the rule names no valid date.
bool RuleInstant(const SYSTEMTIME& st, int y, std::int64_t* pt)
{
    // Out-of-range fields reject the rule before any date is formed.
    if (st.wMonth < 1 || st.wMonth > 12 || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59) return false;
    int nDay;
    if (st.wYear != 0) {
        // An absolute date holds for its own year only.
        if (st.wYear != y || st.wDay < 1 || st.wDay > DaysInMonth(y, st.wMonth)) return false;
        nDay = st.wDay;
    } else {
        // The wDay-th (5: the last) wDayOfWeek of the month.
        if (st.wDay < 1 || st.wDay > 5 || st.wDayOfWeek > 6) return false;
        const std::int64_t nFirst = DaysFromCivil(y, st.wMonth, 1);
        const int nFirstWeekday = civil::WeekdayFromDays(nFirst);
        // With the month's first weekday 3 and wDayOfWeek 0, the first match is day 1 + (0 - 3 +
        // 7) % 7 = 5; wDay 2 then gives 12.
        nDay = 1 + (st.wDayOfWeek - nFirstWeekday + 7) % 7 + (st.wDay - 1) * 7;
        // wDay 5 can overshoot the month and is pulled back a week: 5 + 28 = 33 in a 31-day month
        // becomes 26.
        while (nDay > DaysInMonth(y, st.wMonth))
            nDay -= 7;
    }
    *pt = DaysFromCivil(y, st.wMonth, nDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return true;
}

// The sixty seconds (and a leap second) of one look of the 3D clock.
constexpr size_t kMaxLitSeconds = 64;

// The key of a lit picture: its texts and the numbers that shape its pixels,
// exactly (hexadecimal floats).
std::string LitKey(std::initializer_list<std::string_view> asvTexts, const std::vector<float>& afShape,
                   const std::vector<float>& afBox)
{
    std::string str;
    // The 0x1f separator after each text keeps "ab" + "c" distinct from "a" + "bc".
    for (const std::string_view sv : asvTexts) {
        str.append(sv);
        str += '\x1f';
    }
    char sz[32];
    for (const std::vector<float>* p : {&afShape, &afBox})
        for (const float f : *p) {
            // %a prints the float's exact binary value, so two keys match only when every shaping
            // number is bit for bit the same; a double in this form with the semicolon fits the
            // 32-byte buffer.
            std::snprintf(sz, sizeof(sz), "%a;", static_cast<double>(f));
            str += sz;
        }
    return str;
}

bool BrokenDown(std::int64_t t, bool bLocal, std::tm* ptm)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    // Fails when the C library cannot break the time down, for example a time_t outside its range.
    return bLocal ? localtime_r(&tt, ptm) != nullptr : gmtime_r(&tt, ptm) != nullptr;
}

std::string Utf16Name(const char16_t* p, size_t nMax)
{
    std::string s;
    // Stops at nMax characters or at the first zero, whichever comes first.
    for (size_t i = 0; i < nMax && p[i]; ++i) {
        const char32_t c = p[i];
        // Code points below 0x80 take one UTF-8 byte, below 0x800 two, and the rest of the basic
        // plane three; surrogate units are dropped.
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } // surrogates: names of zones never need them
    }
    return s;
}

// The row's texts from a broken-down time.
void FillRow(CClockRow& row, const std::tm& tm, bool bSeconds, bool bOneText)
{
    char sz[64];
    // The clamps keep the month and weekday indexes inside the name tables whatever tm holds.
    std::snprintf(sz, sizeof sz, "%02d-%s-%04d  %s", tm.tm_mday, kMonths[std::clamp(tm.tm_mon, 0, 11)],
                  tm.tm_year + 1900, kWeekdays[std::clamp(tm.tm_wday, 0, 6)]);
    row.strDate = sz;
    // In a single text the seconds follow the minutes directly; otherwise they go into strSeconds
    // with their own colon, to be drawn in the smaller seconds format.
    if (bOneText && bSeconds)
        std::snprintf(sz, sizeof sz, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d", tm.tm_hour, tm.tm_min);
    row.strTime = sz;
    row.strSeconds.clear();
    if (!bOneText && bSeconds) {
        std::snprintf(sz, sizeof sz, ":%02d", tm.tm_sec);
        row.strSeconds = sz;
    }
}

bool StartsWith(const std::string& s, const char* pszPrefix)
{
    // rfind starting at position 0 can match only at the start, so this is a prefix test.
    return s.rfind(pszPrefix, 0) == 0;
}

} // namespace

bool ConvertWithTimeZone(const TIME_ZONE_INFORMATION& tzi, std::int64_t tUtc, std::int64_t* ptLocal, int* pnBiasMinutes)
{
    // Windows biases are minutes that are added to local time to give UTC, so local = UTC - bias,
    // as applied at the end.
    const std::int64_t nStd = static_cast<std::int64_t>(tzi.Bias) + tzi.StandardBias;
    const std::int64_t nDlt = static_cast<std::int64_t>(tzi.Bias) + tzi.DaylightBias;
    // A total bias beyond a day is rejected.
    if (std::llabs(nStd) > 24 * 60 || std::llabs(nDlt) > 24 * 60) return false;
    std::int64_t nBias = nStd;
    // Daylight time is considered only when both transition rules are set; otherwise standard time
    // holds all year.
    if (tzi.DaylightDate.wMonth != 0 && tzi.StandardDate.wMonth != 0) {
        std::tm tm{};
        // The year of the transitions is taken from the standard local time of tUtc.
        if (!BrokenDown(tUtc - nStd * 60, false, &tm)) return false;
        std::int64_t tStart = 0, tEnd = 0;
        const int y = tm.tm_year + 1900;
        if (!RuleInstant(tzi.DaylightDate, y, &tStart) || !RuleInstant(tzi.StandardDate, y, &tEnd)) {
            // An absolute rule for another year: standard time all year.
            if (tzi.DaylightDate.wYear == 0 && tzi.StandardDate.wYear == 0) return false;
        } else {
            // The start is converted with the standard bias and the end with the daylight bias,
            // each as the clock reads at that moment.
            const std::int64_t tStartUtc = tStart + nStd * 60; // given in standard time
            const std::int64_t tEndUtc = tEnd + nDlt * 60;     // given in daylight time
            const bool bDaylight =
                tStartUtc < tEndUtc ? (tUtc >= tStartUtc && tUtc < tEndUtc) : (tUtc >= tStartUtc || tUtc < tEndUtc);
            if (bDaylight) nBias = nDlt;
        }
    }
    if (ptLocal) *ptLocal = tUtc - nBias * 60;
    if (pnBiasMinutes) *pnBiasMinutes = static_cast<int>(nBias);
    return true;
}

std::vector<CClockRow> ComputeClockRows(std::int64_t t, const COptions& o, bool bOffset, bool bOneText)
{
    const bool bSeconds = !o.m_time.bNoSeconds;
    std::vector<CClockRow> rows;
    auto utcRow = [&]() -> bool {
        std::tm tm{};
        if (!BrokenDown(t, false, &tm)) return false;
        CClockRow row;
        row.bUTC = true;
        row.strCaption = "UTC";
        FillRow(row, tm, bSeconds, bOneText);
        rows.push_back(row);
        return true;
    };
    auto localRow = [&]() -> bool {
        CClockRow row;
        std::tm tm{};
        std::int64_t tLocal = 0;
        int nBias = 0;
        // The zone record is used only in real time (no offset time) and only when enabled.
        if (!bOffset && o.m_timezone.bEnable && ConvertWithTimeZone(o.m_timezone.tzi, t, &tLocal, &nBias) &&
            BrokenDown(tLocal, false, &tm)) {
            const TIME_ZONE_INFORMATION& tzi = o.m_timezone.tzi;
            // The caption is the name whose bias matches the one chosen, read from the record's
            // 32-character name fields.
            if (nBias == tzi.Bias + tzi.StandardBias)
                row.strCaption = Utf16Name(tzi.StandardName, 32);
            else if (nBias == tzi.Bias + tzi.DaylightBias)
                row.strCaption = Utf16Name(tzi.DaylightName, 32);
        } else {
            // The computer's own zone (also with the time offset, or when the
            // record cannot convert the time); its name only in real time.
            if (!BrokenDown(t, true, &tm)) return false;
            // The C library's zone abbreviation is shown only in real time with the zone record
            // disabled.
            if (!bOffset && !o.m_timezone.bEnable && tm.tm_zone) row.strCaption = tm.tm_zone;
        }
        FillRow(row, tm, bSeconds, bOneText);
        rows.push_back(row);
        return true;
    };
    bool bOk;
    // Dual mode shows the local row first, then the UTC row; a failure of either clears both
    // below.
    if (o.m_time.bDual)
        bOk = localRow() && utcRow();
    else if (o.m_time.bUTC)
        bOk = utcRow();
    else
        bOk = localRow();
    if (!bOk) rows.clear(); // a time the calendar cannot form is not shown
    return rows;
}

gfx::ColorF ClockCaptionOutline(const CAppearanceSettings& ap)
{
    const CColourF text = CAppearanceSettings::ToColourF(ap.GetClockColour());
    const CColourF back = CAppearanceSettings::ToColourF(ap.GetBackColour());
    const gfx::ColorF fill{text.r, text.g, text.b, 1.f}, panel{back.r, back.g, back.b, 1.f};
    // When the clock colour already contrasts enough with the panel background, the panel colour
    // outlines the captions; otherwise ContrastingOutline picks one from the fill.
    return ContrastRatio(fill, panel) >= kMinTextContrast ? panel : ContrastingOutline(fill);
}

void CClockPanel::Record::Measure(const gfx::CTextLayout& layout)
{
    metrics = layout.GetMetrics();
    overhang = layout.GetOverhangMetrics();
    // A positive top overhang means ink above the layout box, so the ink's top lies at a negative
    // y.
    fInkTop = -overhang.top;
    fInkBottom = overhang.bottom + metrics.layoutHeight;
    // With a layout height of 40, a top overhang of 2 and a bottom overhang of -5, the ink spans
    // -2..35, a height of 37.
    fInkHeight = fInkBottom - fInkTop;
}

void CClockPanel::Reset()
{
    m_fTimeSize = 0.f;
    m_strFamilies.clear();
    m_pTime.reset();
    m_pSeconds.reset();
    m_pCaption.reset();
    m_apTimeLayouts.clear();
    // -1 matches no hour and minute, so the next Draw with a chosen proportional font remeasures.
    m_nLastHourMinute = -1;
    m_rcBounds = {};
    m_astrLitKey[0].clear();
    m_astrLitKey[1].clear();
    m_mapLitSeconds.clear();
}

std::string GetInstalledClockFamily()
{
    std::string str = gfx::MatchFontFamily(kClockDefaultFamilies);
    return str.empty() ? std::string(kDefaultClockFamily) : str;
}

char CClockPanel::WidestDigit(const std::string& strFamilies)
{
    // The widest digit is cached per family string, since measuring all ten digits costs ten
    // layouts.
    const auto it = m_mapWidestDigit.find(strFamilies);
    if (it != m_mapWidestDigit.end()) return it->second;
    char cWidest = '0';
    float fWidest = -1.f;
    for (char c = '0'; c <= '9'; ++c) {
        // This uses m_pSeconds, so it must run after Rebuild has created that format.
        const gfx::CTextLayout layout(std::string(1, c), *m_pSeconds, 1000.f, 5000.f);
        const gfx::OverhangMetrics oh = layout.GetOverhangMetrics();
        const float fInk = oh.left + layout.GetMetrics().layoutWidth + oh.right;
        // The strict comparison keeps the lowest digit on a tie.
        if (fInk > fWidest) {
            fWidest = fInk;
            cWidest = c;
        }
    }
    m_mapWidestDigit.emplace(strFamilies, cWidest);
    return cWidest;
}

void CClockPanel::Rebuild(const std::string& strFamilies, bool bSegment, bool bSeconds, int nWeight, std::int64_t t,
                          const COptions& o, bool bChosen)
{
    // The rebuild count is part of every lit key, so pictures made with the old formats can never
    // match again.
    ++m_nRebuilds;
    m_mapLitSeconds.clear(); // made with the formats of before
    m_strFamilies = strFamilies;
    m_bSegment = bSegment;
    m_bSeconds = bSeconds;
    m_nWeight = nWeight;
    m_bChosen = bChosen;
    m_bDseg7 = StartsWith(strFamilies, "DSEG7");
    m_bDseg14 = StartsWith(strFamilies, "DSEG14");
    m_apTimeLayouts.clear();
    const float fSize = std::max(1.f, m_fTimeSize);
    m_pTime = CreateTextFormat(strFamilies, fSize, nWeight);
    // A chosen font draws the seconds inline at the time's size; the default font draws them at
    // three quarters of it, rounded down, with a minimum of 1.
    const float fSecondsSize = bChosen ? fSize : std::max(1.f, std::floor(m_fTimeSize * 0.75f));
    m_pSeconds = CreateTextFormat(strFamilies, fSecondsSize, nWeight);
    for (gfx::CTextFormat* p : {m_pTime.get(), m_pSeconds.get()})
        p->SetWordWrapping(gfx::WordWrapping::NoWrap);
    // Sizing the seconds with the widest digit twice keeps the measured width enough for any
    // second.
    const char d = WidestDigit(strFamilies);

    // The current local time measures the time text.
    std::tm tm{};
    const std::time_t tt = static_cast<std::time_t>(t);
    // If the local time cannot be formed, a zeroed tm measures "00:00".
    if (!localtime_r(&tt, &tm)) tm = std::tm{};
    char sz[32];
    if (bChosen && bSeconds)
        std::snprintf(sz, sizeof sz, "%02d:%02d:%c%c", tm.tm_hour, tm.tm_min, d, d);
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d", tm.tm_hour, tm.tm_min);
    // Draw compares this against the current time to remeasure a chosen proportional font when the
    // digits change.
    m_nLastHourMinute = tm.tm_hour * 60 + tm.tm_min;
    m_time.Measure(gfx::CTextLayout(sz, *m_pTime, 10000.f, 5000.f));
    m_digits.Measure(gfx::CTextLayout(":0123456789", *m_pTime, 10000.f, 5000.f));
    // For a chosen font, the vertical ink of the time is taken from the colon and all ten digits,
    // so the panel height does not jump with the digits shown.
    if (bChosen) {
        m_time.fInkTop = m_digits.fInkTop;
        m_time.fInkBottom = m_digits.fInkBottom;
        m_time.fInkHeight = m_digits.fInkHeight;
    } else {
        m_seconds.Measure(gfx::CTextLayout(std::string(":") + d + d, *m_pSeconds, 1000.f, 5000.f));
    }
    // The caption size is a fifth of the time's ink height, measured on a sample text.
    m_pCaption = CreateTextFormat(kClockDefaultFamilies, std::max(1.f, 0.2f * m_time.fInkHeight), 400);
    m_pCaption->SetTextAlignment(gfx::TextAlignment::Center);
    m_pCaption->SetParagraphAlignment(gfx::ParagraphAlignment::Center);
    m_pCaption->SetWordWrapping(gfx::WordWrapping::NoWrap);
    m_caption.Measure(gfx::CTextLayout("UTC January", *m_pCaption, 1000.f, 5000.f));
    (void)o;
}

void CClockPanel::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    m_rcBounds = {};
    wnd.m_rcClock = {};
    wnd.m_arcClockSeconds.clear();
    const COptions& o = wnd.GetOptions();
    const std::int64_t t = wnd.m_tOffsetTime;
    const std::string& strName = o.m_clock.font.strName;
    const bool bChosen = !o.m_clock.font.bDefault && !strName.empty();
    const std::string strFamilies = bChosen ? strName.substr(0, 255) : std::string(kClockDefaultFamilies);
    const bool bSegment = bChosen && StartsWith(strFamilies, "DSEG");
    const float f = bSegment ? 1.0f : 1.4f;
    const float H = wnd.m_rcView.Height();
    // With a view height of 1000, clock zoom 100 and a non-segment font (factor 1.4), W =
    // floor(1000 * 0.06 * 140 / 100) = 84.
    const float W = std::floor(H * 0.06f * (static_cast<float>(o.m_standard.nClockZoom) * f) / 100.f);
    const int nWeight = o.m_clock.font.bBold ? 700 : 400;
    const bool bSeconds = !o.m_time.bNoSeconds;

    m_aRows = ComputeClockRows(t, o, wnd.m_bUseOffsetTime, bChosen);
    // m_rcClock and the seconds rectangles were already cleared above, so a time that cannot be
    // shown leaves nothing recorded.
    if (m_aRows.empty()) return; // the time cannot be shown
    bool bRebuild = !m_pTime || W != m_fTimeSize || nWeight != m_nWeight || bSegment != m_bSegment ||
                    bSeconds != m_bSeconds || strFamilies != m_strFamilies || bChosen != m_bChosen;
    // For a chosen non-segment font the text is remeasured when the hour or minute changes,
    // because its width depends on the digits; a segment font is not remeasured for that.
    if (!bRebuild && bChosen && !bSegment) {
        std::tm tm{};
        const std::time_t tt = static_cast<std::time_t>(t);
        bRebuild = localtime_r(&tt, &tm) && tm.tm_hour * 60 + tm.tm_min != m_nLastHourMinute;
    }
    if (bRebuild) {
        m_fTimeSize = W;
        Rebuild(strFamilies, bSegment, bSeconds, nWeight, t, o, bChosen);
    }

    // Geometry.
    float T = std::max(m_time.metrics.width, m_time.InkRight());
    if (!bChosen && bSeconds) T += std::max(m_seconds.metrics.width, m_seconds.InkRight());
    m_fM = 0.005f * wnd.m_rcMap.Width();
    m_fG = 0.2f * W;
    m_bTopLine = o.m_time.bDual || o.m_time.bUTC;
    m_bBottomLine = false;
    // The date takes the top line when no caption uses it, otherwise the bottom line.
    if (o.m_time.bDate) {
        if (m_bTopLine)
            m_bBottomLine = true;
        else
            m_bTopLine = true;
    }
    m_fP = T + 2.f * m_fM;
    // Q stacks the margins, the time's ink height, and each present caption line with its gap G.
    m_fQ = 2.f * m_fM + m_time.fInkHeight + (m_bTopLine ? m_caption.fInkHeight + m_fG : 0.f) +
           (m_bBottomLine ? m_caption.fInkHeight + m_fG : 0.f);
    const CMapRect& rcV = wnd.m_rcView;
    const float X = rcV.left + (rcV.Width() - m_fP) / 2.f;
    // The panel's bottom edge stands one margin above the view's bottom.
    const float Y = rcV.bottom - m_fQ - m_fM;
    if (m_apTimeLayouts.size() < m_aRows.size()) m_apTimeLayouts.resize(m_aRows.size());
    if (m_aRows.size() == 1) {
        DrawRow(wnd, rt, m_aRows[0], X, Y, 0);
    } else {
        // The two rows' left edges end up 2D = P + Q / 3 apart, leaving a gap of Q / 3 between
        // them.
        const float D = (m_fQ / 3.f + m_fP) / 2.f;
        DrawRow(wnd, rt, m_aRows[0], X - D, Y, 0);
        DrawRow(wnd, rt, m_aRows[1], X + D, Y, 1);
    }
    wnd.m_rcClock = m_rcBounds;
}

void CClockPanel::DrawRow(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, const CClockRow& row, float fLeft, float fTop,
                          size_t nRow)
{
    const COptions& o = wnd.GetOptions();
    const CAppearanceSettings& ap = PanelAppearance(wnd);
    const int eStyle = ap.m_clock.eStyle;
    const gfx::CSolidColorBrush brBack(PanelColour(ap.GetD2DColour(ap.m_clock)));
    const gfx::CSolidColorBrush brText(PanelColour(CAppearanceSettings::ToColourF(ap.GetClockColour())));
    const gfx::CSolidColorBrush brGhost(PanelColour(CAppearanceSettings::ToColourF(ap.GetClockColour(), 25)));
    const gfx::CSolidColorBrush brOutline(PanelColour(CAppearanceSettings::ToColourF(ap.GetBackColour())));
    const float P = m_fP, Q = m_fQ, M = m_fM, G = m_fG;
    const bool bChosen = m_bChosen;
    // The top line carries the zone caption in dual or UTC mode, and otherwise the date.
    const std::string strTop = m_bTopLine ? ((o.m_time.bDual || o.m_time.bUTC) ? row.strCaption : row.strDate) : "";
    const std::string strBottom = m_bBottomLine ? row.strDate : "";
    const std::string strGhost = (m_bDseg7 ? "88:88" : "~~:~~");

    auto& pTimeLayout = m_apTimeLayouts[nRow];
    // Each row keeps its time layout and recreates it only when its text changes.
    if (!pTimeLayout || pTimeLayout->GetText() != row.strTime)
        pTimeLayout = std::make_unique<gfx::CTextLayout>(row.strTime, *m_pTime, 10000.f, 5000.f);
    const bool bGhost = m_bSegment && o.m_clock.font.bMask;

    // The row at (x0, y0) on a target; bFlat: the plain styles on the map.
    // Where the seconds of the default panel stand, from the row's top-left.
    const float h1 = m_time.metrics.height / std::max(1u, m_time.metrics.lineCount);
    const float h2 = m_seconds.metrics.height / std::max(1u, m_seconds.metrics.lineCount);
    const float fTimeTop = M + (m_bTopLine ? m_caption.fInkHeight + G : 0.f) - m_time.fInkTop;
    // The seconds are shifted down by the difference between the two formats' rounded line height
    // less top overhang.
    const float fSecondsDy = std::ceil(h1 - m_time.overhang.top) - std::ceil(h2 - m_seconds.overhang.top);
    auto drawRow = [&](gfx::CRenderTarget& target, float x0, float y0, bool bBox, bool bSnapSeconds,
                       bool bWithSeconds = true) {
        // The corner radius is a tenth of the row height.
        const float fRadius = Q / 10.f;
        if (bBox) {
            const gfx::RoundedRect rr{{x0, y0, x0 + P, y0 + Q}, fRadius, fRadius};
            target.FillRoundedRectangle(rr, brBack);
            target.DrawRoundedRectangle(rr, brText, 1.f);
        }
        float y = y0 + M;
        if (m_bTopLine) {
            if (!strTop.empty())
                target.DrawText(strTop, *m_pCaption, {x0, y - 1.f, x0 + P, y + m_caption.fInkHeight + 1.f}, brText);
            y += m_caption.fInkHeight + G;
        }
        const float xt = x0 + M, yt = y - m_time.fInkTop;
        if (m_bBottomLine && !strBottom.empty()) {
            const float fCapTop = y + G + m_time.fInkHeight - 1.f;
            target.DrawText(strBottom, *m_pCaption, {x0, fCapTop, x0 + P, fCapTop + m_caption.fInkHeight + 2.f},
                            brText);
        }
        if (bGhost) target.DrawText(strGhost, *m_pTime, {xt, yt, xt + 10000.f, yt + 5000.f}, brGhost);
        target.DrawTextLayout({xt, yt}, *pTimeLayout, brText);
        if (bWithSeconds && !bChosen && !row.strSeconds.empty()) {
            // On the target the seconds start at a whole-DIP x; the off-screen calls pass false
            // and keep the exact width.
            const float xs = bSnapSeconds ? xt + std::ceil(m_time.metrics.width) : xt + m_time.metrics.width;
            const float ys = yt + fSecondsDy;
            target.DrawText(row.strSeconds, *m_pSeconds, {xs, ys, xs + m_seconds.metrics.width + 10.f, ys + 5000.f},
                            brText);
        }
    };
    // The captions of the lit clock stand on the map itself: outlined, so
    // that the clock colour stays legible on the dark sea as on the land.
    const gfx::CSolidColorBrush brCaptionOutline(ClockCaptionOutline(ap));
    const float fCaptionOutline = std::max(2.f, m_caption.fInkHeight / 5.f);
    auto drawCaptionsFlat = [&](gfx::CRenderTarget& target) {
        float y = fTop + M;
        auto caption = [&](const std::string& str, float fBoxTop, float fBoxHeight) {
            const gfx::CTextLayout layout(str, *m_pCaption, P, fBoxHeight);
            target.DrawOutlinedTextLayout({fLeft, fBoxTop}, layout, brCaptionOutline, fCaptionOutline, brText);
        };
        if (m_bTopLine && !strTop.empty()) caption(strTop, y - 1.f, m_caption.fInkHeight + 2.f);
        if (m_bTopLine) y += m_caption.fInkHeight + G;
        if (m_bBottomLine && !strBottom.empty())
            caption(strBottom, y + G + m_time.fInkHeight - 1.f, m_caption.fInkHeight + 2.f);
    };

    const float fShadow = 1.25f * 5.f;
    CMapRect rcRow{fLeft, fTop, fLeft + P, fTop + Q};
    wnd.AddPanelPlace(EFrameLayer::Clock, rcRow, {fLeft, fTop + M - 1.f, fLeft + P, fTop + Q - M + 2.f});
    switch (eStyle) {
    case AppearanceStyleSolid:
        drawRow(rt, fLeft, fTop, true, true);
        break;
    case AppearanceStyleOutline: {
        // No box; the texts outlined in the panel background colour.
        float y = fTop + M;
        // The outline width grows with the time size, one DIP per 25, with a minimum of 1.
        const float fOutline = std::max(1.f, m_fTimeSize / 25.f);
        auto outlined = [&](const std::string& str, const gfx::CTextFormat& format, float x, float yy, float w, float h,
                            const gfx::CBrush& fill) {
            const gfx::CTextLayout layout(str, format, w, h);
            rt.DrawOutlinedTextLayout({x, yy}, layout, brOutline, fOutline, fill);
        };
        if (m_bTopLine) {
            if (!strTop.empty()) outlined(strTop, *m_pCaption, fLeft, y - 1.f, P, m_caption.fInkHeight + 2.f, brText);
            y += m_caption.fInkHeight + G;
        }
        const float xt = fLeft + M, yt = y - m_time.fInkTop;
        if (m_bBottomLine && !strBottom.empty())
            outlined(strBottom, *m_pCaption, fLeft, y + G + m_time.fInkHeight - 1.f, P, m_caption.fInkHeight + 2.f,
                     brText);
        // In this style the seconds are part of the time text, so the ghost pattern includes them.
        if (bGhost) outlined(m_bDseg7 ? "88:88:88" : "~~:~~:~~", *m_pTime, xt, yt, 10000.f, 5000.f, brGhost);
        outlined(row.strTime + (bChosen ? "" : row.strSeconds), *m_pTime, xt, yt, 10000.f, 5000.f, brText);
        break;
    }
    default: { // "3D" and "Shadow": drawn off screen, then lit or shadowed
        const bool b3D = eStyle == AppearanceStyle3D;
        // The lit 3D picture is costly to make: the seconds get their own
        // small picture, so a new second leaves the rest of the row's as it was.
        const bool bSplit = b3D && !bChosen && !row.strSeconds.empty();
        const float fSize = std::max(1.f, m_fTimeSize);
        // Each of the two row positions keeps its own lit and shadow picture.
        const size_t n = nRow % 2;
        // Everything besides the texts that shapes a lit picture's pixels.
        const gfx::ColorF cText = brText.GetColor(), cGhost = brGhost.GetColor();
        // The pixel scale and both colours are in the key, so a DPI or colour change makes a new
        // picture.
        const std::vector<float> afShape = {
            fSize,    fShadow,  M,        G,        rt.GetPixelsPerDip(), cText.r, cText.g, cText.b, cText.a,
            cGhost.r, cGhost.g, cGhost.b, cGhost.a, float(m_nRebuilds)};
        std::string strRowKey;
        if (b3D) {
            const std::vector<float> afRow = {P, Q, float(m_bTopLine), float(m_bBottomLine)};
            // A split row leaves its seconds out of the key, so a new second keeps the row's
            // picture.
            strRowKey = LitKey({row.strTime, bSplit ? "" : row.strSeconds, strTop, strBottom, bGhost ? strGhost : ""},
                               afShape, afRow);
        }
        // The shadow style is redrawn every time; the 3D style is redrawn only when the key
        // changed or the kept picture could not be drawn.
        if (!b3D || strRowKey != m_astrLitKey[n] || !m_lighting[n].DrawKept(rt, fLeft, fTop)) {
            auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{P, Q});
            if (!pOff || !pOff->IsValid()) {
                // Without an off-screen target the row is drawn directly, with its box only in the
                // shadow style.
                drawRow(rt, fLeft, fTop, eStyle == AppearanceStyleShadow, true);
                break;
            }
            pOff->BeginDraw();
            pOff->Clear(gfx::ColorF{0, 0, 0, 0});
            // The off-screen picture is drawn at its own origin and leaves the seconds out when
            // they get their own picture.
            drawRow(*pOff, 0.f, 0.f, eStyle == AppearanceStyleShadow, false, !bSplit);
            pOff->EndDraw();
            if (!b3D) {
                m_shadow[n].DrawPanelShadow(rt, *pOff, fShadow, fShadow, fLeft, fTop);
                break;
            }
            m_lighting[n].Draw(rt, *pOff, fSize, fShadow, fShadow, fLeft, fTop);
            // The key is stored only after the lit picture has been made, so a fallback path never
            // leaves a key without its picture.
            m_astrLitKey[n] = strRowKey;
        }
        if (bSplit) {
            const float xs = M + m_time.metrics.width, ys = fTimeTop + fSecondsDy;
            const float fBoxW = m_seconds.metrics.width + 10.f, fBoxH = m_seconds.metrics.height + 2.f;
            const float xBox = fLeft + xs, yBox = fTop + ys - 1.f;
            const float fMargin = fShadow + 12.f; // as the row's bounds below
            wnd.m_arcClockSeconds.push_back(
                {xBox - fMargin, yBox - fMargin, xBox + fBoxW + fMargin, yBox + fBoxH + fMargin});
            const std::string strKey = LitKey({row.strSeconds}, afShape, {fBoxW, fBoxH});
            // The cache is bounded at kMaxLitSeconds entries: when it is full and the key is new,
            // it is emptied rather than trimmed.
            if (m_mapLitSeconds.size() >= kMaxLitSeconds && !m_mapLitSeconds.count(strKey)) m_mapLitSeconds.clear();
            if (strKey != m_strLastSecondsKey) {
                // Pack is called on the previous second's picture once the key moves to a new
                // second.
                if (auto it = m_mapLitSeconds.find(m_strLastSecondsKey); it != m_mapLitSeconds.end()) it->second.Pack();
                m_strLastSecondsKey = strKey;
            }
            // A new key gets a default entry; when DrawKept does not draw it, the seconds are
            // rendered off screen at their box size and lit.
            CLightingEffect& lit = m_mapLitSeconds[strKey];
            if (!lit.DrawKept(rt, xBox, yBox)) {
                auto pSeconds = rt.CreateCompatibleRenderTarget(gfx::SizeF{fBoxW, fBoxH});
                if (pSeconds && pSeconds->IsValid()) {
                    pSeconds->BeginDraw();
                    pSeconds->Clear(gfx::ColorF{0, 0, 0, 0});
                    pSeconds->DrawText(row.strSeconds, *m_pSeconds, {0.f, 1.f, fBoxW, fBoxH}, brText);
                    pSeconds->EndDraw();
                    lit.Draw(rt, *pSeconds, fSize, fShadow, fShadow, xBox, yBox);
                }
            }
        }
        // The captions are drawn again directly on the target, outlined so they stay legible over
        // the map.
        drawCaptionsFlat(rt);
        break;
    }
    }
    // What this row covered, with room for its shadow and blur.
    const float fMargin = fShadow + 12.f;
    rcRow = {rcRow.left - fMargin, rcRow.top - fMargin, rcRow.right + fMargin, rcRow.bottom + fMargin};
    // A zero-width m_rcBounds (as reset in Draw) marks the first row; later rows widen it to the
    // union.
    if (m_rcBounds.Width() <= 0.f)
        m_rcBounds = rcRow;
    else
        m_rcBounds = {std::min(m_rcBounds.left, rcRow.left), std::min(m_rcBounds.top, rcRow.top),
                      std::max(m_rcBounds.right, rcRow.right), std::max(m_rcBounds.bottom, rcRow.bottom)};
}

void InstallClockPanel(CTerravaneWnd& wnd)
{
    // The lambda holds the shared panel, so the panel and its caches live as long as the layer
    // callback; the first target argument is not used.
    auto pPanel = std::make_shared<CClockPanel>();
    wnd.SetFrameLayer(EFrameLayer::Clock,
                      [pPanel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pPanel->Draw(w, rt); });
}
