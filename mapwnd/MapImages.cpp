#include "mapwnd/MapImages.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/gfx/ImageDecode.h"
#include "platform/gfx/RenderTarget.h"
#include "res/Resources.h"

bool IsBuiltinDefault(const std::string& strFile)
{
    return strFile == "DefaultTerravaneNE1.jpg" || strFile == "DefaultTerravaneNE2.jpg" ||
           strFile == "DefaultTerravaneNE3.jpg";
}

gfx::CBitmap ScaleMapBitmap(const gfx::CBitmap& source, uint32_t nWidth, uint32_t nHeight)
{
    if (!source || nWidth == 0 || nHeight == 0)
        return {};
    return gfx::ScaleBitmap(source, nWidth, nHeight, gfx::Interpolation::HighQualityCubic);
}

gfx::CBitmap DrawIconBitmap(unsigned nId, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 1024 || nHeight > 1024)
        return {};
    gfx::CBitmap bmp = gfx::CBitmap::Create(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight), 1.0f);
    if (!bmp)
        return {};
    gfx::CRenderTarget rt(bmp);
    rt.BeginDraw();
    const float w = static_cast<float>(nWidth), h = static_cast<float>(nHeight);
    const float u = std::min(w, h) / 64.0f;  // icons are designed on 64 x 64
    gfx::CSolidColorBrush dark(gfx::ColorFromRGB(40, 40, 48));
    gfx::CSolidColorBrush light(gfx::ColorFromRGB(255, 250, 250));
    switch (nId) {
    case 331: {  // home: a house with a red roof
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
    case 351: {  // locator: a target
        gfx::CSolidColorBrush red(gfx::ColorFromRGB(220, 30, 30));
        const gfx::PointF c{w / 2, h / 2};
        rt.DrawEllipse({c, 22 * u, 22 * u}, red, 4 * u);
        rt.DrawEllipse({c, 10 * u, 10 * u}, red, 4 * u);
        rt.DrawLine({c.x, 2 * u}, {c.x, 62 * u}, red, 3 * u);
        rt.DrawLine({2 * u, c.y}, {62 * u, c.y}, red, 3 * u);
        break;
    }
    case 367: {  // leave full screen: four corners pointing inwards on a dark tile
        gfx::CSolidColorBrush tile(gfx::ColorFromRGB(32, 32, 80, 200));
        rt.FillRoundedRectangle({{1 * u, 1 * u, 63 * u, 63 * u}, 8 * u, 8 * u}, tile);
        const float a = 14 * u, b = 26 * u, s = 4 * u;
        const float xs[2] = {a, 64 * u - a}, ys[2] = {a, 64 * u - a};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const float x = xs[i], y = ys[j];
                const float dx = i == 0 ? 1.0f : -1.0f, dy = j == 0 ? 1.0f : -1.0f;
                // An L whose corner points at the middle of the tile.
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x + dx * (b - a), y - dy * (b - a) * 0.0f}, light, s);
                rt.DrawLine({x + dx * (b - a), y + dy * (b - a)}, {x, y + dy * (b - a)}, light, s);
            }
        }
        break;
    }
    case 347: {  // the Moon: a pale disc with a few maria
        gfx::CSolidColorBrush face(gfx::ColorFromRGB(229, 229, 255));
        gfx::CSolidColorBrush mare(gfx::ColorFromRGB(160, 160, 185));
        rt.FillEllipse({{32 * u, 32 * u}, 28 * u, 28 * u}, face);
        rt.FillEllipse({{24 * u, 24 * u}, 8 * u, 7 * u}, mare);
        rt.FillEllipse({{40 * u, 36 * u}, 6 * u, 5 * u}, mare);
        rt.FillEllipse({{28 * u, 44 * u}, 4 * u, 4 * u}, mare);
        rt.DrawEllipse({{32 * u, 32 * u}, 28 * u, 28 * u}, dark, 2 * u);
        break;
    }
    case 348: {  // the Sun: a yellow disc with rays
        gfx::CSolidColorBrush sun(gfx::ColorFromRGB(255, 220, 60));
        gfx::CSolidColorBrush rim(gfx::ColorFromRGB(230, 120, 20));
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 6.0f;
            rt.DrawLine({32 * u + 20 * u * std::cos(a), 32 * u + 20 * u * std::sin(a)},
                        {32 * u + 30 * u * std::cos(a), 32 * u + 30 * u * std::sin(a)}, rim, 4 * u);
        }
        rt.FillEllipse({{32 * u, 32 * u}, 17 * u, 17 * u}, sun);
        rt.DrawEllipse({{32 * u, 32 * u}, 17 * u, 17 * u}, rim, 2 * u);
        break;
    }
    default:
        rt.EndDraw();
        return {};
    }
    rt.EndDraw();
    bmp.MarkDirty();
    return bmp;
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Maps wider than this are decoded at a reduced size (the decoder scales on
// the way), so that a huge custom map never needs more than a few hundred
// megabytes; the cached copies are made from it.
constexpr uint32_t kMaxMapWidth = 8192;
constexpr uint32_t kMaxImageSide = 16384;

gfx::CBitmap DecodeMapBytes(std::string_view svBytes, bool bTwoToOne, std::string* pstrError)
{
    gfx::ImageInfo info;
    if (!gfx::ReadImageInfo(svBytes, info, pstrError))
        return {};
    uint32_t w = info.width, h = info.height;
    if (bTwoToOne) {
        // Maps are twice as wide as high.
        w = std::min(w, kMaxMapWidth);
        h = std::max<uint32_t>(1, w / 2);
    } else if (w > kMaxImageSide || h > kMaxImageSide) {
        // Other images keep their aspect.
        const double f = static_cast<double>(kMaxImageSide) / std::max(w, h);
        w = std::max<uint32_t>(1, static_cast<uint32_t>(w * f));
        h = std::max<uint32_t>(1, static_cast<uint32_t>(h * f));
    }
    return gfx::DecodeImage(svBytes, w, h, pstrError);
}

}  // namespace

gfx::CBitmap LoadMapFile(const std::filesystem::path& path, bool bTwoToOne, std::string* pstrError)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (pstrError)
            *pstrError = "cannot open " + path.string();
        return {};
    }
    const auto nSize = std::filesystem::file_size(path, ec);
    if (ec || nSize == 0 || nSize > (1ull << 30)) {
        if (pstrError)
            *pstrError = "unusable image file " + path.string();
        return {};
    }
    std::string data(static_cast<size_t>(nSize), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
        if (pstrError)
            *pstrError = "cannot read " + path.string();
        return {};
    }
    std::string strError;
    gfx::CBitmap bmp = DecodeMapBytes(data, bTwoToOne, &strError);
    if (!bmp && pstrError)
        *pstrError = path.string() + ": " + strError;
    return bmp;
}

gfx::CBitmap LoadMapResource(unsigned nId, bool bTwoToOne, std::string* pstrError)
{
    const unsigned char* pData = nullptr;
    size_t nSize = 0;
    if (!FindJpgResource(nId, &pData, &nSize)) {
        if (pstrError)
            *pstrError = "the program holds no map resource " + std::to_string(nId);
        return {};
    }
    return DecodeMapBytes(std::string_view(reinterpret_cast<const char*>(pData), nSize), bTwoToOne, pstrError);
}
