/*
 * Produces the bitmaps the map window draws: small vector icons, decoded images, and CMapSource.
 * CMapSource keeps a map's encoded bytes plus one scaled bitmap, decoded again when the wanted
 * width changes. Decoding goes through CLoadImageFile with a 1x1 render target whose maximum
 * bitmap size is set to the wanted limit. CMapSource::Load takes the loader's bytes, which leaves
 * the loader unloaded, and GetScaled decodes from those bytes afterwards.
 */
#include "mapwnd/MapImages.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/AppLog.h"
#include "mapwnd/LoadImageFile.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/RenderTarget.h"

bool IsBuiltinDefault(const std::string& strFile)
{
    // Exact, case-sensitive name comparison.
    return strFile == "DefaultTerravaneNE1.jpg" || strFile == "DefaultTerravaneNE2.jpg" ||
           strFile == "DefaultTerravaneNE3.jpg";
}

gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight)
{
    // Sizes outside 1..1024 give an empty bitmap, and so do unknown ids in the default branch.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 1024 || nHeight > 1024) return {};
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight), 1.0f);
    if (!bmp) return {};
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    const float w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
    // The smaller side sets the unit, so a 32 x 48 bitmap gets u = 0.5 and keeps the icon's
    // proportions.
    const float u = std::min(w, h) / 64.0f; // icons are designed on 64 x 64
    gfx::CSolidColorBrush dark(gfx::ColorFromRGB(40, 40, 48));
    gfx::CSolidColorBrush light(gfx::ColorFromRGB(255, 250, 250));
    switch (nId) {
    case 331: { // home: a house with a red roof
        gfx::CSolidColorBrush roof(gfx::ColorFromRGB(200, 40, 30));
        gfx::CSolidColorBrush wall(gfx::ColorFromRGB(250, 240, 215));
        gfx::CPathGeometry house;
        house.BeginFigure({12 * u, 30 * u});
        house.AddLine({12 * u, 58 * u});
        house.AddLine({52 * u, 58 * u});
        house.AddLine({52 * u, 30 * u});
        house.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(house, wall);
        rt.DrawGeometry(house, dark, 2.5f * u);
        gfx::CPathGeometry top;
        top.BeginFigure({4 * u, 34 * u});
        top.AddLine({32 * u, 6 * u});
        top.AddLine({60 * u, 34 * u});
        top.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(top, roof);
        rt.DrawGeometry(top, dark, 2.5f * u);
        rt.FillRectangle({27 * u, 40 * u, 37 * u, 58 * u}, dark);
        break;
    }
    case 351: { // locator: a target
        gfx::CSolidColorBrush red(gfx::ColorFromRGB(220, 30, 30));
        // The target is centred on the bitmap's own middle, while its cross lines run from 2 to 62
        // units.
        const gfx::PointF c{w / 2, h / 2};
        rt.DrawEllipse({c, 22 * u, 22 * u}, red, 4 * u);
        rt.DrawEllipse({c, 10 * u, 10 * u}, red, 4 * u);
        rt.DrawLine({c.x, 2 * u}, {c.x, 62 * u}, red, 3 * u);
        rt.DrawLine({2 * u, c.y}, {62 * u, c.y}, red, 3 * u);
        break;
    }
    case 367: { // leave full screen: four corners pointing inwards on a dark tile
        gfx::CSolidColorBrush tile(gfx::ColorFromRGB(32, 32, 80, 200));
        rt.FillRoundedRectangle({{1 * u, 1 * u, 63 * u, 63 * u}, 8 * u, 8 * u}, tile);
        const float a = 14 * u, b = 26 * u, s = 4 * u;
        const float xs[2] = {a, 64 * u - a}, ys[2] = {a, 64 * u - a};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const float x = xs[i], y = ys[j];
                const float dx = i == 0 ? 1.0f : -1.0f, dy = j == 0 ? 1.0f : -1.0f;
                // An L whose corner points at the middle of the tile.
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x + dx * (b - a), y - dy * (b - a) * 0.0f}, light,
                            s);
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x, y + dy * (b - a)}, light, s);
            }
        }
        break;
    }
    case 347: { // the Moon: a pale disc with a few maria
        gfx::CSolidColorBrush face(gfx::ColorFromRGB(229, 229, 255));
        gfx::CSolidColorBrush mare(gfx::ColorFromRGB(160, 160, 185));
        rt.FillEllipse({{32 * u, 32 * u}, 28 * u, 28 * u}, face);
        rt.FillEllipse({{24 * u, 24 * u}, 8 * u, 7 * u}, mare);
        rt.FillEllipse({{40 * u, 36 * u}, 6 * u, 5 * u}, mare);
        rt.FillEllipse({{28 * u, 44 * u}, 4 * u, 4 * u}, mare);
        rt.DrawEllipse({{32 * u, 32 * u}, 28 * u, 28 * u}, dark, 2 * u);
        break;
    }
    case 348: { // the Sun: a yellow disc with rays
        gfx::CSolidColorBrush sun(gfx::ColorFromRGB(255, 220, 60));
        gfx::CSolidColorBrush rim(gfx::ColorFromRGB(230, 120, 20));
        // Twelve rays 30 degrees apart, from radius 20 to radius 30 units, outside the 17-unit
        // disc.
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 6.0f;
            rt.DrawLine({32 * u + 20 * u * std::cos(a), 32 * u + 20 * u * std::sin(a)},
                        {32 * u + 30 * u * std::cos(a), 32 * u + 30 * u * std::sin(a)}, rim, 4 * u);
        }
        rt.FillEllipse({{32 * u, 32 * u}, 17 * u, 17 * u}, sun);
        rt.DrawEllipse({{32 * u, 32 * u}, 17 * u, 17 * u}, rim, 2 * u);
        break;
    }
    case 341: { // a satellite: a body with two solar panels and a dish
        gfx::CSolidColorBrush body(gfx::ColorFromRGB(200, 200, 210));
        gfx::CSolidColorBrush panel(gfx::ColorFromRGB(40, 70, 160));
        gfx::CSolidColorBrush grid(gfx::ColorFromRGB(150, 170, 220));
        // Panels span x 4..24 and 40..60, leaving 24..40 for the body.
        for (float x0 : {4 * u, 40 * u}) {
            rt.FillRectangle({x0, 26 * u, x0 + 20 * u, 38 * u}, panel);
            rt.DrawRectangle({x0, 26 * u, x0 + 20 * u, 38 * u}, grid, 1.5f * u);
            rt.DrawLine({x0 + 10 * u, 26 * u}, {x0 + 10 * u, 38 * u}, grid, 1.f * u);
        }
        rt.FillRectangle({24 * u, 22 * u, 40 * u, 42 * u}, body);
        rt.DrawRectangle({24 * u, 22 * u, 40 * u, 42 * u}, dark, 2.f * u);
        // The dish below the body, opening downwards, with its feed.
        gfx::CPathGeometry dish;
        dish.BeginFigure({20 * u, 50 * u});
        dish.AddQuadraticBezier({32 * u, 62 * u}, {44 * u, 50 * u});
        dish.EndFigure(gfx::FigureEnd::Closed);
        rt.FillGeometry(dish, light);
        rt.DrawGeometry(dish, dark, 2.f * u);
        rt.DrawLine({32 * u, 42 * u}, {32 * u, 52 * u}, dark, 2.f * u);
        break;
    }
    default:
        // EndDraw also runs here, so every BeginDraw is paired before the empty bitmap is
        // returned.
        rt.EndDraw();
        return {};
    }
    rt.EndDraw();
    bmp.MarkDirty();
    return bmp;
}

namespace {

gfx::CBitmap DecodeLoaded(CLoadImageFile& loader, bool bTwoToOne, uint32_t nMaxSide, uint32_t nMaxWidth,
                          std::string* pstrError)
{
    // The loader sizes the bitmap by the target's largest bitmap side.
    gfx::CBitmap one = gfx::CBitmap::Create(1, 1);
    gfx::CRenderTarget sizing(one);
    sizing.SetMaximumBitmapSize(nMaxSide);
    gfx::CBitmap bitmap;
    // The error text is copied only when asked for; on failure the bitmap stays empty.
    if (!loader.CreateBitmap(sizing, bitmap, bTwoToOne, nMaxWidth) && pstrError) *pstrError = loader.GetLastError();
    return bitmap;
}

// Whether every pixel has alpha 255 (an empty bitmap has none).
bool AllOpaque(const gfx::CBitmap& bitmap)
{
    // A null bitmap is not opaque. A bitmap with zero pixels leaves nAnd at all ones and counts as
    // opaque.
    if (!bitmap) return false;
    const gfx::SizeU size = bitmap.GetPixelSize();
    const uint32_t* p = bitmap.Pixels();
    const size_t n = static_cast<size_t>(size.width) * size.height;
    // ANDing every pixel keeps a top byte of 0xFF only if every alpha is 0xFF: one 0x80FFFFFF
    // pixel leaves 0x80. The simd reduction lets the loop vectorise and is ignored without OpenMP.
    uint32_t nAnd = 0xFFFFFFFFu;
#pragma omp simd reduction(& : nAnd)
    for (size_t i = 0; i < n; ++i)
        nAnd &= p[i];
    return (nAnd >> 24) == 0xFFu;
}

} // namespace

gfx::CBitmap LoadImageBitmap(CLoadImageFile& loader, bool bTwoToOne, uint32_t nMaxSide, std::string* pstrError)
{
    // A width limit of 0 means no narrowing: the full target-limited size.
    return DecodeLoaded(loader, bTwoToOne, nMaxSide, 0, pstrError);
}

bool IsCloseWidth(uint32_t nHave, uint32_t nNeed)
{
    if (nHave == nNeed) return true;
    if (nHave == 0 || nNeed == 0) return false;
    const uint32_t nDiff = nHave > nNeed ? nHave - nNeed : nNeed - nHave;
    // Within one eighth of nNeed: for a need of 1000, a width of 1125 gives 125 * 8 = 1000 and
    // passes, while 1126 fails. The 64-bit product cannot overflow.
    return uint64_t(nDiff) * 8 <= nNeed;
}

bool CMapSource::Load(CLoadImageFile& loader, uint32_t nWidth, std::string* pstrError, bool bDecode)
{
    // Reset first, so any failure leaves the source empty.
    Reset();
    gfx::CBitmap bitmap;
    if (bDecode) {
        // Decoding must come before TakeEncoded, which unloads the loader; decoding afterwards
        // would fail with "No image is loaded".
        bitmap = DecodeLoaded(loader, true, kMaxMapSide, nWidth, pstrError);
        if (!bitmap) return false;
    }
    const ImageBitmapSize full = CalcImageBitmapSize(loader.m_nWidth, loader.m_nHeight, kMaxMapSide, true);
    // Zero when the loader holds no size, or when a 2:1 width rounds to 0 (a width of 1 gives 1 &
    // ~1 = 0).
    if (full.nWidth == 0 || full.nHeight == 0) {
        if (pstrError) *pstrError = "The map image has no size";
        return false;
    }
    CLoadImageFile::CEncoded encoded = loader.TakeEncoded();
    m_pOwner = std::move(encoded.pOwner);
    m_svImage = encoded.svImage;
    m_sizeFull = {full.nWidth, full.nHeight};
    // Non-JPEG sources are flagged so that GetScaled accepts a bitmap of nearly the right width
    // for them.
    m_bDecodesWhole = gfx::ImageKindOf(m_svImage) != gfx::ImageKind::Jpeg;
    if (bitmap) {
        m_scaled = std::move(bitmap);
        m_scaled.SetPixelsPerDip(1.0f);
        m_bOpaque = AllOpaque(m_scaled);
        // m_nBuilds counts decodes, including this first one.
        m_nBuilds = 1;
    }
    // False when the loader held no bytes, which is possible here when bDecode is false.
    return !m_svImage.empty();
}

gfx::SizeU CMapSource::GetScaledSize(uint32_t nWidth) const
{
    // The width is lifted to 1, so a request of 0 gives a one-pixel width instead of the full
    // size.
    return NarrowedSize(m_sizeFull, std::max<uint32_t>(1, nWidth));
}

const gfx::CBitmap& CMapSource::GetScaled(uint32_t nWidth)
{
    const gfx::SizeU size = GetScaledSize(nWidth);
    // With no bytes, whatever m_scaled holds (empty after Reset) is returned; an exact size match
    // returns the cached bitmap.
    if (m_svImage.empty() ||
        (m_scaled && m_scaled.GetPixelSize().width == size.width && m_scaled.GetPixelSize().height == size.height))
        return m_scaled;
    // For non-JPEG sources a width within one eighth is reused, so the bitmap returned can differ
    // slightly from the size asked for.
    if (m_scaled && m_bDecodesWhole && IsCloseWidth(m_scaled.GetPixelSize().width, size.width)) return m_scaled;
    // The old width goes first: the two are never held together.
    m_scaled = {};
    // The flag and the count change even if the decode below fails.
    m_bOpaque = false;
    ++m_nBuilds;
    std::string strError;
    m_scaled = gfx::DecodeImage(m_svImage, size.width, size.height, &strError, gfx::Interpolation::HighQualityCubic,
                                m_sizeFull);
    // On failure m_scaled stays empty and AllOpaque gives false; the next call tries again,
    // because an empty bitmap never matches the size.
    if (!m_scaled)
        AppLog("CTerravaneWnd: The map cannot be decoded at %u x %u - %s", size.width, size.height, strError.c_str());
    else
        m_scaled.SetPixelsPerDip(1.0f);
    m_bOpaque = AllOpaque(m_scaled);
    return m_scaled;
}
