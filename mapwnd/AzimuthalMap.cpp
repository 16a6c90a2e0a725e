/*
 * Reprojects a day-map bitmap onto a disc around a chosen centre and draws a bearing scale,
 * distance rings and spokes over it. DrawMap lays out the geometry and rebuilds the source bitmap
 * when the disc's pixel size or the day map changes. It reprojects only when the view keys change
 * or a redraw is forced. Project fills parallel per-slot arrays (destination pixel, source pixel,
 * latitude, longitude), and UpdateNight flags slots against a terminator table. DrawBitmap gathers
 * those slots into a frame. DrawMap must run first in each paint, since it sets m_geo and the ring
 * radii that DrawBitmap and DrawGrid read.
 */
#include "mapwnd/AzimuthalMap.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "astro/Sunlight.h"
#include "core/GeoMath.h"
#include "core/Options.h"
#include "mapwnd/TextFormat.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/Parallel.h"

namespace {
using geo::kPi;
constexpr double kDeg = 180.0 / kPi;
// One terminator latitude per hundredth of a degree of longitude, from -180 up to 179.99.
constexpr int kTerminatorSize = 36000;

// The team for a reprojection of nPixels: a few trigonometric calls per
// pixel make it pay from a quarter million pixels on.
int Threads(int n, size_t nPixels)
{
    // A positive n is used as given; zero or less leaves the choice to gfx::ParallelThreads.
    return n > 0 ? n : gfx::ParallelThreads(nPixels, 250'000);
}

// The night side: each colour byte of the day pixel times 0.65 (single
// precision, truncated) at full opacity; a pixel of value 0 stays 0.
inline uint32_t NightPixel(uint32_t v)
{
    // Without this check, the forced alpha would turn an empty pixel into opaque black.
    if (v == 0) return 0;
    // For example, a channel of 255 gives 165 (165.75 truncated).
    auto dim = [](uint32_t c) { return static_cast<uint32_t>(static_cast<float>(c & 0xFF) * 0.65f); };
    return 0xFF000000u | (dim(v >> 16) << 16) | (dim(v >> 8) << 8) | dim(v);
}

int TerminatorIndex(float fLonDeg)
{
    // Longitude -180 maps to index 0 and 0 maps to 18000; for example, -73.5 gives 10650.
    const float f = fLonDeg * 100.0f + 18000.0f;
    // The negated test sends NaN as well as longitudes below -180 to index 0.
    if (!(f >= 0.0f)) return 0;
    // Longitudes of 180 or more land on the last entry.
    return std::min(static_cast<int>(f), kTerminatorSize - 1);
}
} // namespace

CAzimuthalMap::CGeometry CAzimuthalMap::CalcGeometry(float w, float h, uint32_t nPixelHeight)
{
    CGeometry g;
    // Half the smaller side after a 10-unit margin on each side; for example, 800 x 600 gives R =
    // 290.
    g.R = std::min(w - 20.0f, h - 20.0f) / 2.0f;
    // Font size R / 40, at least 1: 290 gives 7.25.
    g.fs = std::max(1.0f, g.R / 40.0f);
    g.cy = g.R + 10.0f;
    g.cx = g.R + 10.0f;
    // A wide window centres the disc (800 x 600 gives cx = 300 + 100 = 400); a tall one leaves it
    // at the top left with spare space below.
    if (w - 20.0f > h - 20.0f) g.cx += ((w - 20.0f) - (h - 20.0f)) / 2.0f;
    // The map's radius inside the bearing ring, which is 1.6 font sizes thick: 290 - 11.6 = 278.4.
    g.Ri = g.R - 1.6f * g.fs;
    if (h > 0.0f && g.Ri > 0.0f) {
        // s converts DIPs to device pixels by the height; 1200 pixels over 600 gives s = 2 and rP
        // = 556 (556.8 truncated). Without a positive height or inner radius, the pixel fields
        // keep their defaults.
        const double s = static_cast<double>(nPixelHeight) / h;
        g.rP = static_cast<int>(s * g.Ri);
        g.cxP = static_cast<int>(s * g.cx);
        g.cyP = static_cast<int>(s * g.cy);
    }
    return g;
}

// Inverse azimuthal equidistant mapping. dx and dy are offsets in disc radii; s0 and c0 are the
// sine and cosine of the centre latitude, and lon0 is the centre longitude in radians.
bool CAzimuthalMap::DiscToPlace(double dx, double dy, double s0, double c0, double lon0, double Z, double& dLatDeg,
                                double& dLonDeg)
{
    const double rho2 = dx * dx + dy * dy;
    // Points on or outside the unit circle, and NaN offsets, have no place.
    if (!(rho2 < 1.0)) return false;
    const double rho = std::sqrt(rho2);
    // Arc distance grows linearly to pi / Z at the rim: at Z = 1 the rim is the antipode, and rho
    // = 0.5 lies 90 degrees away.
    const double c = rho / Z * kPi;
    // Bearing theta = atan2(dy, dx) + pi/2 (0 up, clockwise): its sine and
    // cosine straight from the offsets.
    const double st = rho > 0.0 ? dx / rho : 0.0;
    // At the exact centre the bearing is taken as up, which gives phi = lat0 and lam = lon0.
    const double ct = rho > 0.0 ? -dy / rho : 1.0;
    const double sc = std::sin(c), cc = std::cos(c);
    // Clamped so rounding cannot push asin outside its domain.
    const double sphi = std::clamp(s0 * cc + c0 * sc * ct, -1.0, 1.0);
    const double phi = std::asin(sphi);
    double lam = lon0 + std::atan2(st * sc * c0, cc - s0 * sphi);
    // fmod keeps the sign of a negative argument, so lam can still fall below -pi; the degree
    // checks below fold that back.
    lam = std::fmod(lam + kPi, 2.0 * kPi) - kPi;
    double lon = lam * kDeg;
    if (lon < -180.0)
        lon += 360.0;
    else if (lon > 180.0)
        lon -= 360.0;
    dLatDeg = phi * kDeg;
    dLonDeg = lon;
    return true;
}

void CAzimuthalMap::Reset()
{
    // Sets the source height and generation to -1, so the next DrawMap with a positive radius
    // rebuilds the sources.
    m_keys = {};
    m_nSourceHeight = -1;
    m_nSourceGeneration = -1;
    m_source = {};
    m_aDest.clear();
    m_frame = {};
    m_bFrameStale = true;
}

void CAzimuthalMap::BuildSources(const gfx::CBitmap& day)
{
    ++m_nSourceBuilds;
    // The disc needs about 4r x 2r source pixels. A day map up to twice that
    // wide is sampled as it is (shared, not copied); a larger one is averaged
    // down once, so that single samples do not alias.
    const gfx::SizeU sz = day.GetPixelSize();
    // For example, rP = 556 wants 2224 x 1112: a 4000-wide map (up to 4448) is shared, while an
    // 8192-wide one is scaled to 2224 x 1112.
    const uint32_t nWant = static_cast<uint32_t>(4 * m_geo.rP);
    if (sz.width <= 2 * nWant)
        m_source = day;
    else
        m_source = gfx::ScaleBitmap(day, nWant, nWant / 2, gfx::Interpolation::Linear);
    const gfx::SizeU szSource = m_source.GetPixelSize();
    // Project and DrawBitmap index with these sizes, so they must follow m_source.
    m_nWs = static_cast<int>(szSource.width);
    m_nHs = static_cast<int>(szSource.height);
}

void CAzimuthalMap::FillTerminator(int64_t tUtc)
{
    // Classify runs once per table entry from -180, and the flag it returns is fed into the next
    // call, so the entries must be filled in order.
    CSunlight sun(tUtc, 0);
    m_afTerminator.resize(kTerminatorSize);
    int nMirrored = sun.m_nMirrored;
    for (int i = 0; i < kTerminatorSize; ++i) {
        float fLat = 0.0f;
        int nFlag = nMirrored;
        sun.Classify(static_cast<float>(i - 18000) / 100.0f, -90.0f, 90.0f, &fLat, &nFlag);
        m_afTerminator[static_cast<size_t>(i)] = fLat;
        nMirrored = nFlag;
    }
    // The final flag decides the side UpdateNight treats as lit.
    m_bNorthLit = nMirrored != 0;
}

void CAzimuthalMap::Project(const CInputs& in, int nThreads)
{
    ++m_nProjections;
    const int rP = m_geo.rP, cxP = m_geo.cxP, cyP = m_geo.cyP;
    const int x0 = cxP - rP, nCols = 2 * rP;
    const double r = rP;
    // Slots of one column follow one another: count each column's disc
    // pixels first, so every thread knows where its columns' slots begin.
    std::vector<size_t> aStart(static_cast<size_t>(nCols) + 1, 0);
    // Uses the same rho2 < 1 test as DiscToPlace, so each column's slot count matches exactly what
    // the second pass stores.
    for (int i = 0; i < nCols; ++i) {
        const double dx = (x0 + i - cxP) / r;
        int n = 0;
        for (int y = cyP - rP; y < cyP + rP; ++y) {
            const double dy = (y - cyP) / r;
            n += dx * dx + dy * dy < 1.0;
        }
        // A prefix sum: rP = 2 gives column counts 0, 3, 3, 3 and aStart 0, 0, 3, 6, 9.
        aStart[static_cast<size_t>(i) + 1] = aStart[static_cast<size_t>(i)] + static_cast<size_t>(n);
    }
    const size_t nSlots = aStart.back();
    m_aDest.resize(nSlots);
    m_aSrc.resize(nSlots);
    m_afLat.resize(nSlots);
    m_afLon.resize(nSlots);
    // Night flags start clear; UpdateNight sets them.
    m_abNight.assign(nSlots, 0);
    const double lat0 = in.dCentreLatDeg / kDeg;
    const double s0 = std::sin(lat0), c0 = std::cos(lat0), lon0 = in.dCentreLonDeg / kDeg;
    static const SOptionRange& rangeZoom = COptions::Range("m_gc.nZoom");
    // The zoom is clamped to its option range, and a zoom of 100 gives Z = 1.
    const double Z = rangeZoom.Clamp(in.nZoom) / 100.0;
    const int Ws = m_nWs, Hs = m_nHs, Wp = static_cast<int>(m_nWp), Hp = static_cast<int>(m_nHp);
    // A column and its mirror about the centre column hold the same
    // latitudes and longitudes mirrored about the centre's meridian: the
    // trigonometry runs for the left half and the centre column only.
    auto store = [&](size_t k, int x, int y, double dLat, double dLon) {
        // Longitude -180 maps to column 0 and 180 to Ws - 1; latitude 90 maps to row 0. Both are
        // truncated, then clamped.
        int sx = static_cast<int>((Ws - 1) - (180.0 - dLon) / 360.0 * (Ws - 1));
        int sy = static_cast<int>((90.0 - dLat) / 180.0 * (Hs - 1));
        sx = std::clamp(sx, 0, std::max(Ws - 1, 0));
        sy = std::clamp(sy, 0, std::max(Hs - 1, 0));
        const bool bInside = x >= 0 && x < Wp && y >= 0 && y < Hp;
        // Slots off the render target get -1 and are skipped when gathering, yet they keep their
        // place so the column offsets stay valid.
        m_aDest[k] = bInside ? x + y * Wp : -1;
        m_aSrc[k] = sy * Ws + sx;
        m_afLat[k] = static_cast<float>(dLat);
        m_afLon[k] = static_cast<float>(dLon);
    };
    const double dLon0Deg = lon0 * kDeg;
    // The team is sized by the disc's bounding box.
    const int nTeam = Threads(nThreads, static_cast<size_t>(nCols) * static_cast<size_t>(std::max(2 * rP, 0)));
#pragma omp parallel for schedule(dynamic, 8) num_threads(nTeam) if (nTeam > 1)
    // Each iteration writes only its own column's slots and its mirror's, from their aStart
    // offsets, so threads never share a slot.
    for (int i = 0; i <= std::min(rP, nCols - 1); ++i) {
        const int x = x0 + i;
        const int iMirror = 2 * rP - i;
        // Column 0 has no disc pixel (dx = -1) and column rP is the centre, so only columns 1 to
        // rP - 1 pair with 2rP - i.
        const bool bMirror = i >= 1 && i < rP && iMirror < nCols;
        size_t k = aStart[static_cast<size_t>(i)];
        size_t kMirror = bMirror ? aStart[static_cast<size_t>(iMirror)] : 0;
        const double dx = (x - cxP) / r;
        for (int y = cyP - rP; y < cyP + rP; ++y) {
            const double dy = (y - cyP) / r;
            double dLat, dLon;
            if (!DiscToPlace(dx, dy, s0, c0, lon0, Z, dLat, dLon)) continue;
            store(k++, x, y, dLat, dLon);
            if (bMirror) {
                // Mirrored longitude 2 lon0 - lon, wrapped into [-180, 180): a centre of 10 and a
                // longitude of 30 give -10.
                double dLonM = 2.0 * dLon0Deg - dLon;
                dLonM = std::fmod(dLonM + 180.0, 360.0);
                if (dLonM < 0.0) dLonM += 360.0;
                store(kMirror++, x0 + iMirror, y, dLat, dLonM - 180.0);
            }
        }
    }
}

void CAzimuthalMap::UpdateNight(bool bNight)
{
    const long long n = static_cast<long long>(m_aDest.size());
    if (!bNight) {
        // Clearing the flags removes the shading once night is turned off.
        std::fill(m_abNight.begin(), m_abNight.end(), 0);
        return;
    }
    // The table must already be filled; DrawMap runs FillTerminator before every UpdateNight with
    // night on.
    const float* pT = m_afTerminator.data();
    const bool bInvert = !m_bNorthLit;
    // A table look-up per slot: one thread does it in a millisecond or two.
    for (long long k = 0; k < n; ++k) {
        // A slot is night when its latitude is at or below the terminator's at its longitude, with
        // the test inverted when m_bNorthLit is false.
        const bool b = m_afLat[static_cast<size_t>(k)] <= pT[TerminatorIndex(m_afLon[static_cast<size_t>(k)])];
        m_abNight[static_cast<size_t>(k)] = static_cast<uint8_t>(b != bInvert);
    }
}

void CAzimuthalMap::DrawMap(gfx::CRenderTarget& rt, const CInputs& in)
{
    const gfx::SizeF size = rt.GetSize();
    const gfx::SizeU px = rt.GetPixelSize();
    m_w = size.width;
    m_h = size.height;
    m_geo = CalcGeometry(m_w, m_h, px.height);
    const float R = m_geo.R, fs = m_geo.fs, cx = m_geo.cx, cy = m_geo.cy, Ri = m_geo.Ri;
    rt.SetTransform(gfx::Matrix3x2F::Identity());
    rt.FillRectangle({0, 0, m_w, m_h}, m_brBackground);
    // The frame is dropped on every paint, so DrawBitmap recreates and gathers it even without a
    // reprojection.
    m_frame = {};
    m_bFrameStale = true;
    // Below 50 DIPs of radius, or without a day map, only the background is drawn, and the slots
    // are cleared so DrawBitmap draws nothing.
    if (R <= 50.0f || m_geo.rP <= 0 || !in.pDayMap || !*in.pDayMap) {
        m_aDest.clear();
        return;
    }
    const bool bFinite = std::isfinite(in.dCentreLatDeg) && std::isfinite(in.dCentreLonDeg);
    const int nThreads = in.nThreads;
    bool bReproject = in.bForce;
    // A new day map is a change too: the sources and the table follow it.
    if (2 * m_geo.rP != m_nSourceHeight || in.nDayMapGeneration != m_nSourceGeneration) {
        BuildSources(*in.pDayMap);
        m_nSourceHeight = 2 * m_geo.rP;
        m_nSourceGeneration = in.nDayMapGeneration;
    }
    m_nWp = px.width;
    m_nHp = px.height;
    const CKeys keys{
        m_w, m_h, m_nWp, m_nHp, in.dCentreLatDeg, in.dCentreLonDeg, in.nZoom, in.nDayMapGeneration, m_nSourceHeight};
    // Any change of size, centre, zoom, day map or source height forces a reprojection.
    if (!(keys == m_keys)) bReproject = true;
    if (!bFinite) {
        // A centre that is not a number shows the fill and the scale only.
        m_aDest.clear();
        m_keys = {};
    } else if (bReproject) {
        m_keys = keys;
        Project(in, nThreads);
        if (in.bNight) FillTerminator(in.tUtc);
        UpdateNight(in.bNight);
    } else {
        if (in.bNight) FillTerminator(in.tUtc);
        if (in.bNight || m_bNightShown) UpdateNight(in.bNight);
    }
    m_bNightShown = in.bNight;

    // The bearing scale in the ring between Ri and R.
    std::unique_ptr<gfx::CTextFormat> pFormat = CreateTextFormat("Consolas,Lucida console,Courier New", fs, 400);
    pFormat->SetTextAlignment(gfx::TextAlignment::Center);
    pFormat->SetParagraphAlignment(gfx::ParagraphAlignment::Center);
    pFormat->SetWordWrapping(gfx::WordWrapping::NoWrap);
    // Holds the longest label, "357", with its terminator.
    char sz[8];
    // A tick every 3 degrees and a label in its place every 15, each drawn at the top of the disc
    // and rotated by b about the centre.
    for (int b = 0; b < 360; b += 3) {
        rt.SetTransform(gfx::Matrix3x2F::Rotation(static_cast<float>(b), {cx, cy}));
        if (b % 15 != 0) {
            rt.DrawLine({cx, cy - R + fs}, {cx, cy - R + 0.6f * fs}, m_brLabel, 0.75f);
        } else {
            std::snprintf(sz, sizeof sz, "%d", b);
            rt.DrawText(sz, *pFormat, {cx - 100.0f, cy - R, cx + 100.0f, cy - R + 1.6f * fs}, m_brLabel);
        }
    }
    rt.SetTransform(gfx::Matrix3x2F::Identity());
    // Ring radii at sixths of Ri, kept for DrawGrid.
    for (int k = 1; k <= 5; ++k)
        m_afRing[k] = Ri * static_cast<float>(k) / 6.0f;
}

void CAzimuthalMap::DrawBitmap(gfx::CRenderTarget& rt)
{
    // There is nothing to draw before a DrawMap that produced slots.
    if (m_aDest.empty() || m_nWp == 0 || m_nHp == 0) return;
    if (!m_frame) {
        m_frame = gfx::CBitmap::Create(m_nWp, m_nHp, static_cast<float>(m_nHp) / m_h);
        m_bFrameStale = true;
        // A failed creation leaves the frame empty, so the next call tries again.
        if (!m_frame) return;
    }
    if (m_bFrameStale) {
        // Only disc pixels are written; the rest stays transparent.
        ++m_nGathers;
        uint32_t* pOut = m_frame.Pixels();
        const size_t nOut = static_cast<size_t>(m_nWp) * m_nHp;
        const size_t nSrc = static_cast<size_t>(m_nWs) * static_cast<size_t>(m_nHs);
        const uint32_t* pDay = m_source ? static_cast<const gfx::CBitmap&>(m_source).Pixels() : nullptr;
        for (size_t k = 0; pDay && k < m_aDest.size(); ++k) {
            const int32_t d = m_aDest[k], s = m_aSrc[k];
            // Indices are checked against both bitmaps, and -1 marks an off-target slot.
            if (d < 0 || static_cast<size_t>(d) >= nOut || s < 0 || static_cast<size_t>(s) >= nSrc) continue;
            const uint32_t v = pDay[s];
            pOut[d] = m_abNight[k] ? NightPixel(v) : v;
        }
        // The pixels were written directly, so the bitmap is marked for upload.
        m_frame.MarkDirty();
        m_bFrameStale = false;
    }
    const gfx::RectF rc{0, 0, m_w, m_h};
    // The frame covers the whole DIP area, and linear filtering handles the pixel-to-DIP scale.
    rt.DrawBitmap(m_frame, &rc, 1.0f, gfx::Interpolation::Linear);
}

void CAzimuthalMap::DrawGrid(gfx::CRenderTarget& rt)
{
    // Uses m_geo and m_afRing from the last DrawMap.
    if (m_geo.R <= 50.0f) return;
    const float cx = m_geo.cx, cy = m_geo.cy, Ri = m_geo.Ri;
    rt.SetTransform(gfx::Matrix3x2F::Identity());
    for (int k = 1; k <= 5; ++k)
        rt.DrawEllipse({{cx, cy}, m_afRing[k], m_afRing[k]}, m_brLabel, 0.5f);
    // Twenty-four spokes, one every 15 degrees, from a tenth of Ri out to Ri.
    for (int a = 0; a < 360; a += 15) {
        rt.SetTransform(gfx::Matrix3x2F::Rotation(static_cast<float>(a), {cx, cy}));
        rt.DrawLine({cx, cy - Ri / 10.0f}, {cx, cy - Ri}, m_brLabel, 0.5f);
    }
    // Resets the transform so later drawing is not left rotated.
    rt.SetTransform(gfx::Matrix3x2F::Identity());
}
