/*
 * Computes the Moon panel's values for a display time, turns them into padded text lines and a
 * tracking text, and draws a rounded box holding those lines above a picture of the Moon's face
 * shaded for its phase. Draw asks Update for the values, which are recomputed only when the
 * display second changes, while the lines and the tracking text are rebuilt on every call. Draw
 * then sizes the box from the view's height and the zoom option, places it beside the locator tool
 * or legend and clear of earlier panels, and paints it directly or through an offscreen target for
 * the shadow style. Text formats and per-line layouts stay cached in the panel until the line size
 * or a line's text changes.
 */
#include "mapwnd/MoonPanel.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "astro/AstroTime.h"
#include "astro/Moon.h"
#include "astro/MoonDataLibrary.h"
#include "astro/MoonRiseSet.h"
#include "core/Appearance.h"
#include "core/GeoMath.h"
#include "core/MyString.h"
#include "core/Numbers.h"
#include "core/Options.h"
#include "mapwnd/BodyPosition.h"
#include "mapwnd/PanelShadow.h"
#include "mapwnd/TerravaneWnd.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/Geometry.h"

namespace {

using geo::kEarthRadiusKm;
using geo::kPi;
// Monospaced families, so the dot-padded labels and their values line up in columns.
constexpr const char* kPanelFamilies = "Consolas,Lucida console,Courier New";
constexpr const char* kDegree = "\xC2\xB0";

// Indexed by std::tm's tm_wday, where 0 is Sunday.
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Pads to at least two digits; wider values print in full, e.g. 7 gives "07" and 123 gives "123".
std::string TwoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// "%a %H:%M:%Sz" in UTC, or "%a %H:%M:%S" in local time.
std::string FormatEventTime(std::int64_t t, bool bUtc)
{
    std::tm tm{};
    if (bUtc) {
        tm = UtcTmFromTime(t);
    } else {
        const std::time_t tt = static_cast<std::time_t>(t);
        localtime_r(&tt, &tm);
    }
    // The double modulo keeps the index within 0..6 even for an out-of-range tm_wday, e.g. -1
    // gives 6.
    std::string s = kWeekdays[(tm.tm_wday % 7 + 7) % 7];
    s += " " + TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec);
    if (bUtc) s += "z";
    return s;
}

gfx::ColorF ToColor(const CColourF& c)
{
    return gfx::ColorF{c.r, c.g, c.b, c.a};
}

} // namespace

// Gathers the values from several routines: rise, set and topocentric azimuth and elevation for an
// observer at the home point, the phase quantities, the physical ephemeris for the position angle,
// and the sub-lunar point. RA, distance and declination come from the Moon library when it answers
// with 1 for the home point; otherwise they come from the rise/set routine's own outputs.
CMoonPanelValues ComputeMoonPanelValues(std::int64_t tDisplay, const COptions& o, const CMoonDataLibrary& library)
{
    CMoonPanelValues v;
    v.tDisplay = tDisplay;
    const double dLat = o.m_home.dLat, dLon = o.m_home.dLon, dAltM = o.m_home.dAlt;
    // The home altitude is divided by 1000, turning its metres into kilometres.
    const CAstroObserver observer(dAltM / 1000.0, dLat, dLon);

    float fRiseAz = 0.f, fSetAz = 0.f;
    double dDecRad = 0.0, dDistEarthRadii = 0.0, dRaRad = 0.0;
    // Besides the rise and set, this call yields the declination, the distance in Earth radii and
    // the RA that serve when the library does not answer.
    observer.CalcMoonRiseSet(tDisplay, &v.tRise, &v.tSet, &fRiseAz, &fSetAz, &v.bRise, &v.bSet, &v.bAbove, &dDecRad,
                             &dDistEarthRadii, &dRaRad);
    double dAzRad = 0.0, dElRad = 0.0;
    observer.CalcMoonTopocentric(tDisplay, &dAzRad, &dElRad, &v.dRangeRateKmS);
    v.dAzimuthDeg = dAzRad * 180.0 / kPi;
    v.dElevationDeg = dElRad * 180.0 / kPi;

    double dDistKm = 0.0, dSunDist = 0.0, dSunDiam = 0.0;
    CalcMoonPhase(tDisplay, &v.dIllumination, &v.dAgeDays, &dDistKm, &v.dDiameterDeg, &dSunDist, &dSunDiam);

    CMoonPhysicalData phys;
    double dObliquity = 0.0, adRaDec[2] = {}, dEclLon = 0.0, dEclLat = 0.0;
    const double dJdUtc = geo::JulianDayFromUnix(tDisplay);
    MoonPhysicalEphemeris(&phys, &dObliquity, adRaDec, TerrestrialTimeFromUtc(dJdUtc), &dEclLon, &dEclLat);
    // Negative position angles are brought into 0..360, e.g. -20 becomes 340.
    v.dPositionAngleDeg = phys.dPositionAngle < 0.0 ? phys.dPositionAngle + 360.0 : phys.dPositionAngle;

    const CSubPoint sub = GetBodySubPoint(2, tDisplay);
    v.dSubLatDeg = sub.dLatRad * 180.0 / kPi;
    v.dSubLonDeg = sub.dLonRad * 180.0 / kPi;
    // Folds the sub-longitude into -180..180 as the header states, e.g. 200 becomes -160.
    if (v.dSubLonDeg > 180.0) v.dSubLonDeg -= 360.0;

    double dQDec = 0.0, dQDistAu = 0.0, dQRaHours = 0.0;
    // Only a return of exactly 1 counts as the library's answer; any other value keeps the
    // program's own figures.
    v.bQuorand = library.MoonInfo(tDisplay, dLat, dLon, dAltM, &dQDec, &dQDistAu, &dQRaHours) == 1;
    // RA in seconds of time: the library's hours times 3600, or the program's radians scaled so 2π
    // is 86400 s, e.g. π rad gives 43200 s (12:00:00).
    const double dRaSeconds = v.bQuorand ? dQRaHours * 3600.0 : dRaRad * 86400.0 / (2.0 * kPi);
    // Rounding then clamping keeps the RA below a full day, so a value that rounds to 86400 still
    // shows as 23:59:59.
    v.nRaSeconds = static_cast<int>(std::clamp(std::llround(dRaSeconds), 0LL, 86399LL));
    // The library's distance is in AU and is scaled to km; the program's own is in Earth radii
    // times the Earth's radius.
    v.dDistanceKm = v.bQuorand ? dQDistAu * kKmPerAu : dDistEarthRadii * kEarthRadiusKm;
    v.dDecDeg = v.bQuorand ? dQDec : dDecRad * 180.0 / kPi;
    // E.g. an age of 14.77 days gives a phase of about 0.5.
    v.dPhase = std::clamp(v.dAgeDays / kSynodicMonthDays, 0.0, 1.0);
    return v;
}

// Each quarter name takes a band of ±h around its fraction, h being half a day of the synodic
// month (about 0.0169); the spans between are crescents and gibbous. E.g. p = 0.26 lies within
// 0.25 + 0.0169 and reads First Quarter. Both ends of 0..1 read New Moon.
const char* MoonPanelPhaseName(double p)
{
    const double h = 0.5 / kSynodicMonthDays;
    if (p <= h) return "New Moon     ";
    if (p <= 0.25 - h) return "Wax. Cresent ";
    if (p <= 0.25 + h) return "First Quarter";
    if (p <= 0.5 - h) return "Wax. Gibbous ";
    if (p <= 0.5 + h) return "Full Moon    ";
    if (p <= 0.75 - h) return "Wan. Gibbous ";
    if (p <= 0.75 + h) return "Last Quarter ";
    if (p <= 1.0 - h) return "Wan. Cresent ";
    return "New Moon     ";
}

// Always yields 14 lines, each label padded with dots to one width so the values line up in the
// monospaced font.
std::vector<std::string> MoonPanelLines(const CMoonPanelValues& v, const COptions& o)
{
    std::vector<std::string> lines;
    const bool bUtc = o.m_time.bUTC;
    const std::string strRise = "Rise time .: " + (v.bRise ? FormatEventTime(v.tRise, bUtc) : std::string("-"));
    const std::string strSet = "Set time ..: " + (v.bSet ? FormatEventTime(v.tSet, bUtc) : std::string("-"));
    // With both events known and the set coming first, the set line leads, so the two lines read
    // in time order.
    if (v.bRise && v.bSet && v.tSet < v.tRise) {
        lines.push_back(strSet);
        lines.push_back(strRise);
    } else {
        lines.push_back(strRise);
        lines.push_back(strSet);
    }
    lines.push_back("Lat .......: " + FormatFixed(v.dSubLatDeg, 1) + kDegree);
    lines.push_back("Lon .......: " + FormatFixed(v.dSubLonDeg, 1) + kDegree);
    lines.push_back("Azimuth ...: " + FormatFixed(v.dAzimuthDeg, 1) + kDegree);
    lines.push_back("Elevation .: " + FormatFixed(v.dElevationDeg, 1) + kDegree + " " +
                    (v.dElevationDeg > 0.0 ? "(Vis)" : ""));
    lines.push_back("Age .......: " + FormatFixed(v.dAgeDays, 2) + " days");
    std::string strDistance;
    // Kilometres or miles according to m_bMetric, with thousands grouping from
    // FormatThousandsDouble.
    CMyString::FormatThousandsDouble(strDistance, o.m_bMetric ? v.dDistanceKm : v.dDistanceKm / geo::kKmPerMile);
    lines.push_back("Distance ..: " + strDistance + " " + (o.m_bMetric ? "km" : "mi"));
    lines.push_back("Diameter ..: " + FormatFixed(v.dDiameterDeg, 3) + kDegree);
    lines.push_back("Position ..: " + FormatFixed(v.dPositionAngleDeg, 3) + kDegree);
    // E.g. 45296 s gives 12:34:56.
    lines.push_back("RA ........: " + TwoDigits(v.nRaSeconds / 3600) + ":" + TwoDigits(v.nRaSeconds / 60 % 60) + ":" +
                    TwoDigits(v.nRaSeconds % 60));
    // Works on whole arcseconds of the absolute value and adds the sign separately, so -0.5
    // degrees reads "-0", 30' and 00" instead of losing its sign in a zero degree part.
    const long long nDecArcsec = std::llround(std::fabs(v.dDecDeg) * 3600.0);
    lines.push_back(std::string("Decl ......: ") + (v.dDecDeg < 0.0 ? "-" : "") + std::to_string(nDecArcsec / 3600) +
                    kDegree + " " + TwoDigits(static_cast<int>(nDecArcsec / 60 % 60)) + "' " +
                    TwoDigits(static_cast<int>(nDecArcsec % 60)) + "\"");
    lines.push_back("Illum .....: " + FormatFixed(v.dIllumination * 100.0, 1) + "%");
    lines.push_back(std::string("Phase .....: ") + MoonPanelPhaseName(v.dPhase));
    return lines;
}

std::string MoonTrackingText(const CMoonPanelValues& v, const COptions& o)
{
    // Empty unless the tracked object option is 1 and the interface is NOVA or ORBITRON.
    if (o.m_nDDETrack != 1 || (o.m_nDDEFormat != DDE_FORMAT_NOVA && o.m_nDDEFormat != DDE_FORMAT_ORBITRON)) return {};
    return FormatTrackingText(static_cast<int>(o.m_nDDEFormat), TrackingName("MOON"), v.dAzimuthDeg, v.dElevationDeg,
                              v.dRangeRateKmS);
}

void CMoonPanel::Update(std::int64_t tDisplay, const COptions& options, const CMoonDataLibrary& library)
{
    // Recomputes on the first call or a new display second; m_nComputes counts those
    // recomputations.
    if (!m_bValid || tDisplay != m_values.tDisplay) {
        m_values = ComputeMoonPanelValues(tDisplay, options, library);
        m_bValid = true;
        ++m_nComputes;
    }
    // Lines and tracking text are rebuilt on every call, so a change of units, UTC or tracking
    // options shows without waiting for a new second.
    m_astrLines = MoonPanelLines(m_values, options);
    m_strTrackingText = MoonTrackingText(m_values, options);
    // The short-circuit keeps an empty text away from ShouldPush; a text is new only when the
    // tracking memory accepts it for this time, format and text.
    m_bTrackingTextNew = !m_strTrackingText.empty() &&
                         m_tracking.ShouldPush(tDisplay, static_cast<int>(options.m_nDDEFormat), m_strTrackingText);
    // A new text goes to the tracking server's connected clients.
    if (m_bTrackingTextNew) PostTrackingData(m_strTrackingText.c_str());
}

void CMoonPanel::Draw(CTerravaneWnd& wnd, gfx::CRenderTarget& rt)
{
    const COptions& o = wnd.GetOptions();
    // The window's offset time when it uses one, else the host's current time.
    const std::int64_t tDisplay = wnd.m_bUseOffsetTime ? wnd.m_tOffsetTime : wnd.GetHost().GetCurrentTime();
    Update(tDisplay, o, TheMoonDataLibrary());
    const int n = static_cast<int>(m_astrLines.size());

    // Sizes from the visible map's height and the panel's zoom.
    static const SOptionRange& rangeZoom = COptions::Range("m_moon.nZoom");
    // E.g. a clamped zoom of 100 gives z = 0.8.
    const float z = 0.3f + rangeZoom.Clamp(o.m_moon.nZoom) / 200.0f;
    const float V = wnd.m_rcView.Height();
    // 4% and 2% of the view's height, floored, then scaled by z, never below 1; e.g. V = 600 and z
    // = 0.8 give 19.2 and 9.6.
    const float fLineSize = std::max(1.0f, std::floor(0.04f * V) * z);
    const float fCaptionSize = std::max(1.0f, std::floor(0.02f * V) * z);
    // Both formats are rebuilt together, and the cached layouts dropped because they were built
    // with the old format.
    if (fLineSize != m_fLineSize || !m_pLineFormat) {
        m_fLineSize = fLineSize;
        m_pLineFormat = CreateTextFormat(kPanelFamilies, fLineSize, 500);
        m_pCaptionFormat = CreateTextFormat(kPanelFamilies, fCaptionSize, 500);
        m_apLayouts.clear();
    }
    // The longest line, blanks as "-", gives the line height and the width.
    size_t nLongest = 0;
    // Index 0 is the first candidate; MoonPanelLines always supplies lines, so it exists.
    for (size_t i = 1; i < m_astrLines.size(); ++i)
        if (Utf8Length(m_astrLines[i]) > Utf8Length(m_astrLines[nLongest])) nLongest = i;
    std::string strMeasure = m_astrLines[nLongest];
    // The padding spaces, such as those after "New Moon", then count in the measured width.
    std::replace(strMeasure.begin(), strMeasure.end(), ' ', '-');
    const gfx::TextMetrics tm = gfx::CTextLayout(strMeasure, *m_pLineFormat, 1000.f, 5000.f).GetMetrics();
    // Height per line, guarded against a layout that reports no lines.
    const float h = tm.height / std::max(1u, tm.lineCount);
    // S is both the text column's width and the side of the square picture below it.
    const float S = tm.widthIncludingTrailingWhitespace;
    // The margin is 0.5% of the map's width.
    const float m = wnd.m_rcMap.Width() / 200.0f;
    const float fBoxW = S + 3 * m;
    // Height: m above the text, n lines, m between text and picture, the picture S, and m below.
    const float fBoxH = n * h + S + 3 * m;

    // The panel stands at the right for position 2, the locator tool for any
    // position but 0 (its default is 5): the two share a side when their
    // sides match, whatever their numbers.
    const bool bMoonRight = o.m_moon.nPosition == 2;
    const bool bLocatorRight = o.m_locator.nPosition != 0;
    // Position 2 puts the box a margin inside the view's right edge; any other position puts it a
    // margin inside the left edge.
    float x = bMoonRight ? wnd.m_rcView.right - (fBoxW + m) : wnd.m_rcView.left + m;
    // Below the time zone strip: the larger of 1% of the view's height and 1.5 strip heights.
    float y = wnd.m_rcView.top + std::max(V / 100.0f, 1.5f * wnd.m_fTimeZoneStripHeight);
    const bool bLocatorHere =
        o.m_standard.bLocator && wnd.m_rcLocatorTool.Height() > 0.f && bLocatorRight == bMoonRight;
    // A locator tool shown on the same side takes precedence; only at position 0 does a drawn
    // legend push the panel down.
    if (bLocatorHere)
        y = wnd.m_rcLocatorTool.bottom + fLineSize;
    else if (wnd.m_bLegendDrawn && o.m_moon.nPosition == 0)
        y = wnd.m_rcLegend.bottom + fLineSize;
    // Stored first so PlaceClearOfPanels starts from the wanted place.
    wnd.m_rcMoonPanel = CMapRect{x, y, x + fBoxW, y + fBoxH};

    // Clear of the panels drawn before it (the DX-spot status line, a
    // bottom panel moved up): down, or in from its side when there is no room.
    {
        // Moves down first, then sideways toward the middle: left for position 2, right otherwise.
        const CMapRect rc = wnd.PlaceClearOfPanels(
            wnd.m_rcMoonPanel, {EPanelMove::Down, o.m_moon.nPosition == 2 ? EPanelMove::Left : EPanelMove::Right}, m);
        x = rc.left;
        y = rc.top;
    }
    wnd.m_rcMoonPanel = CMapRect{x, y, x + fBoxW, y + fBoxH};
    // Registers the outer box and the inner area covering the text and the picture.
    wnd.AddPanelPlace(EFrameLayer::MoonPanel, wnd.m_rcMoonPanel,
                      {x + 1.5f * m, y + m, x + 1.5f * m + S, y + m + n * h + m + S});
    // Without window appearance settings, a default-constructed one, built once, supplies the
    // colours.
    static const CAppearanceSettings s_defaultAppearance;
    const CAppearanceSettings& ap = wnd.m_pAppearance ? *wnd.m_pAppearance : s_defaultAppearance;
    const gfx::CSolidColorBrush brBack(ToColor(ap.GetD2DColour(ap.m_moon)));
    const gfx::CSolidColorBrush brText(ToColor(CAppearanceSettings::ToColourF(ap.GetTextColour())));

    // Draws at any origin, so the same code paints the offscreen target at (0, 0) and the window
    // at (x, y); a line's layout is rebuilt only when its text has changed.
    auto drawBox = [&](gfx::CRenderTarget& target, float bx, float by) {
        const gfx::RoundedRect rr{gfx::RectF{bx, by, bx + fBoxW, by + fBoxH}, fBoxH / 40.f, fBoxH / 40.f};
        target.FillRoundedRectangle(rr, brBack);
        if (m_apLayouts.size() != m_astrLines.size()) m_apLayouts.resize(m_astrLines.size());
        for (int i = 0; i < n; ++i) {
            auto& pLayout = m_apLayouts[i];
            if (!pLayout || pLayout->GetText() != m_astrLines[i])
                pLayout = std::make_unique<gfx::CTextLayout>(m_astrLines[i], *m_pLineFormat, 1000.f, 5000.f);
            target.DrawTextLayout(gfx::PointF{bx + 1.5f * m, by + m + i * h}, *pLayout, brText);
        }
        const gfx::RectF rcPicture{bx + 1.5f * m, by + m + n * h + m, bx + 1.5f * m + S, by + m + n * h + m + S};
        DrawPicture(wnd, target, rcPicture, fCaptionSize);
    };
    // With the shadow style the box is drawn into a transparent offscreen target of its size and
    // composited at (x, y) by the shadow; the panel's rectangle then grows by the shadow offset so
    // later panels avoid it. If the offscreen target cannot be made, the box is drawn directly.
    if (ap.m_moon.eStyle == AppearanceStyleShadow) {
        if (auto pOff = rt.CreateCompatibleRenderTarget(gfx::SizeF{fBoxW, fBoxH})) {
            pOff->BeginDraw();
            pOff->Clear(gfx::ColorF{0, 0, 0, 0});
            drawBox(*pOff, 0.f, 0.f);
            pOff->EndDraw();
            static CPanelShadow s_shadow;
            s_shadow.DrawPanelShadow(rt, *pOff, s_shadow.m_fShadowOffset, s_shadow.m_fShadowOffset, x, y);
            wnd.m_rcMoonPanel.right += s_shadow.m_fShadowOffset;
            wnd.m_rcMoonPanel.bottom += s_shadow.m_fShadowOffset;
            return;
        }
    }
    drawBox(rt, x, y);
}

// Rotations are composed onto the saved transform, so they turn about the picture's centre in
// whatever space the target already uses, and the saved transform is restored after each use; the
// clip keeps the rotated bitmap's corners inside the picture square.
void CMoonPanel::DrawPicture(CTerravaneWnd& wnd, gfx::CRenderTarget& rt, const gfx::RectF& P, float fCaptionSize)
{
    const COptions& o = wnd.GetOptions();
    const float S = P.right - P.left;
    const gfx::PointF c{(P.left + P.right) / 2.f, (P.top + P.bottom) / 2.f};
    const float fPa = static_cast<float>(m_values.dPositionAngleDeg);
    const float fTurn = o.m_moon.bNorthern ? 0.f : 180.f;
    const gfx::Matrix3x2F saved = rt.GetTransform();
    rt.PushAxisAlignedClip(P);
    const gfx::CBitmap& face = wnd.GetMoonFace();
    if (face) {
        // The face is drawn turned for the hemisphere, then drawn again turned further by the
        // negative position angle.
        rt.SetTransform(gfx::Matrix3x2F::Rotation(fTurn, c) * saved);
        rt.DrawBitmap(face, &P, 1.f, gfx::Interpolation::Linear);
        rt.SetTransform(gfx::Matrix3x2F::Rotation(fTurn - fPa, c) * saved);
        rt.DrawBitmap(face, &P, 1.f, gfx::Interpolation::Linear);
    } else {
        // Without the picture the disc stands in, so the phase still shows.
        const gfx::CSolidColorBrush brDisc(gfx::ColorF{0.75f, 0.75f, 0.72f, 1.f});
        // Radius 0.4875 S, the same r as the phase shadow below, so the shadow covers the disc.
        rt.FillEllipse(gfx::EllipseF{c, 0.4875f * S, 0.4875f * S}, brDisc);
    }
    rt.SetTransform(saved);

    // The caption.
    static const CAppearanceSettings s_defaultAppearance;
    const CAppearanceSettings& ap = wnd.m_pAppearance ? *wnd.m_pAppearance : s_defaultAppearance;
    // The text colour at alpha 200.
    const gfx::CSolidColorBrush brCaption(ToColor(CAppearanceSettings::ToColourF(ap.GetTextColour(), 200)));
    rt.DrawText(o.m_moon.bNorthern ? "N. Hemisphere" : "S. Hemisphere", *m_pCaptionFormat,
                gfx::RectF{P.left + 0.5f * fCaptionSize, P.top + 0.25f * fCaptionSize, P.right, P.bottom}, brCaption);

    // The phase shadow: two half-ellipse figures from the top of the disc to
    // its bottom, filled with the alternate rule.
    const float r = 0.4875f * S;
    double p = m_values.dPhase;
    // The southern view mirrors the phase, e.g. a waxing 0.1 is drawn as 0.9.
    if (!o.m_moon.bNorthern) p = 1.0 - p;
    double w = 1.0;
    gfx::SweepDirection sweep1 = gfx::SweepDirection::CounterClockwise, sweep2 = gfx::SweepDirection::Clockwise;
    const double k360 = 2.0 * kPi;
    // w is the terminator's horizontal radius as a fraction of r; across the four quarters |w|
    // runs 1 to 0 to 1 to 0 to 1, e.g. p = 0.125 gives about 0.707, and the sweeps choose which
    // side each half-figure bulges.
    if (p <= 0.25) {
        w = std::cos(k360 * p);
    } else if (p <= 0.5) {
        w = std::cos(k360 * (0.5 - p));
        sweep2 = gfx::SweepDirection::CounterClockwise;
    } else if (p <= 0.75) {
        w = std::cos(k360 * (p - 0.5));
        sweep1 = gfx::SweepDirection::Clockwise;
    } else {
        w = std::cos(kPi / 2.0 - k360 * (p - 0.75));
        sweep1 = gfx::SweepDirection::Clockwise;
        sweep2 = gfx::SweepDirection::CounterClockwise;
    }
    gfx::CPathGeometry shadow;
    // Where the two figures overlap the alternate rule leaves a hole: at full Moon both halves
    // coincide and nothing is shaded, at new Moon they lie on opposite sides and cover the whole
    // disc, and at a quarter w is 0, so exactly one half is shaded.
    shadow.SetFillMode(gfx::FillMode::Alternate);
    const gfx::PointF top{c.x, c.y - r}, bottom{c.x, c.y + r};
    shadow.BeginFigure(top);
    shadow.AddArc(gfx::ArcSegment{bottom, gfx::SizeF{r, r}, -180.f, sweep1, gfx::ArcSize::Small});
    shadow.EndFigure(gfx::FigureEnd::Closed);
    shadow.BeginFigure(top);
    shadow.AddArc(gfx::ArcSegment{bottom, gfx::SizeF{static_cast<float>(std::fabs(w)) * r, r}, 180.f, sweep2,
                                  gfx::ArcSize::Small});
    shadow.EndFigure(gfx::FigureEnd::Closed);
    // Alpha 200/255 lets the face show faintly through the shadow.
    const gfx::CSolidColorBrush brShadow(gfx::ColorF{32 / 255.f, 32 / 255.f, 32 / 255.f, 200 / 255.f});
    // The shadow turns only by the position angle; the hemisphere is already in p.
    rt.SetTransform(gfx::Matrix3x2F::Rotation(-fPa, c) * saved);
    rt.FillGeometry(shadow, brShadow);
    rt.SetTransform(saved);
    rt.PopAxisAlignedClip();
}

void InstallMoonPanel(CTerravaneWnd& wnd)
{
    // The lambda's shared pointer keeps the panel alive as long as the layer's callback; it
    // ignores the first render target and draws onto the second.
    auto pPanel = std::make_shared<CMoonPanel>();
    wnd.SetFrameLayer(EFrameLayer::MoonPanel,
                      [pPanel](CTerravaneWnd& w, gfx::CRenderTarget&, gfx::CRenderTarget& rt) { pPanel->Draw(w, rt); });
}
