// The background image pipeline of the map window: the first-time
// preparation, the brush reset, the map reload, the logo and the icons.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "core/AppLog.h"
#include "core/Options.h"
#include "mapwnd/DayMaps.h"
#include "mapwnd/MapImages.h"
#include "mapwnd/TerravaneWnd.h"

namespace {

constexpr const char* kDefaultDayMap = "DefaultTerravaneNE1.jpg";
constexpr const char* kNightMap = "BlackMarble.jpg";

bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

CMapImageChoice CTerravaneWnd::ChooseDayMap(bool bFallback) const
{
    const COptions& o = m_options;
    CMapImageChoice c;
    if (!bFallback && o.m_map.bCustom && !o.m_map.strFilename.empty() && IsRegularFile(o.m_map.strFilename)) {
        c.strFile = o.m_map.strFilename;
        return c;
    }
    const int n = o.m_map.nDefault;
    if (bFallback) {
        c.strFile = (n == 1 || n == 6) ? "DefaultTerravaneNE2.jpg"
                    : (n == 2 || n == 7) ? "DefaultTerravaneNE3.jpg"
                                         : kDefaultDayMap;
        return c;
    }
    c.strFile = kDefaultDayMap;
    if (const SDayMap* pMap = FindDayMapByValue(n)) {
        if (pMap->nResource) {
            c.bResource = true;
            c.nResourceId = pMap->nResource;
            c.strFile.clear();
        } else {
            c.strFile = pMap->pszFile;
        }
    }
    return c;
}

gfx::CBitmap CTerravaneWnd::LoadImage(CLoadImageFile& loader, const CMapImageChoice& choice, bool bLog,
                                      bool bTwoToOne)
{
    bool bOk;
    if (choice.bResource) {
        if (bLog)
            AppLog("CTerravaneWnd: Loading map, resource id = %u", choice.nResourceId);
        bOk = loader.LoadFromResource(choice.nResourceId);
    } else {
        std::filesystem::path path(choice.strFile);
        if (path.is_relative())
            path = m_pathImages / path;
        if (bLog)
            AppLog("CTerravaneWnd: Loading map, %s", path.string().c_str());
        bOk = loader.LoadFromFile(path);
        // The low-resolution family defaults are not shipped as files: the
        // built-in day map stands in for them.
        if (!bOk && IsBuiltinDefault(choice.strFile))
            bOk = loader.LoadFromResource(RES_MAP_363);
    }
    std::string strError = loader.GetLastError();
    gfx::CBitmap bitmap;
    if (bOk)
        bitmap = LoadImageBitmap(loader, bTwoToOne, bTwoToOne ? kMaxMapSide : 16384, &strError);
    if (!bitmap && !strError.empty())
        AppLog("CTerravaneWnd: %s", strError.c_str());
    loader.ReleaseDecoder();
    return bitmap;
}

void CTerravaneWnd::FirstTimePreparation(gfx::CRenderTarget& rt)
{
    m_pHost->ShowWaitCursor(true);
    AppLog("CTerravaneWnd: Preparing background");
    const gfx::SizeF size = rt.GetSize();
    const gfx::SizeU px = rt.GetPixelSize();
    m_fDipsPerPixel = px.width > 0 ? size.width / static_cast<float>(px.width) : 1.0f;
    if (!(m_fDipsPerPixel > 0.0f) || !std::isfinite(m_fDipsPerPixel))
        m_fDipsPerPixel = 1.0f;
    m_fDpiScale = rt.GetPixelsPerDip() > 0.0f ? rt.GetPixelsPerDip() : 1.0f;
    m_bPrepared = true;
    m_bReloadMap = false;
    m_bResetBrushes = false;

    // Day map.
    m_dayMap = LoadImage(m_loaderDay, ChooseDayMap(false), true, true);
    ++m_nDayMapGeneration;
    // Night-lights map (kept for the shading and the azimuthal view).
    if (!m_nightMap) {
        CMapImageChoice night;
        night.strFile = kNightMap;
        m_nightMap = LoadImage(m_loaderNight, night, true, true);
        m_nightCache = {};
        m_nightShading.Reset();
        m_nightOverlay = {};
    }
    if (m_bLogoWanted && !m_logoBitmap)
        LoadLogoFile();
    // The aurora canvas: empty, the night map's size.
    if (!m_auroraCanvas && m_nightMap) {
        const gfx::SizeU sz = m_nightMap.GetPixelSize();
        m_auroraCanvas = gfx::CBitmap::Create(sz.width, sz.height, 1.0f);
    }
    if (!m_dayMap) {
        m_options.m_map.bCustom = false;
        m_options.SetModified();
    }
    // The Moon panel's face; no log line, a missing file leaves it empty.
    if (!m_moonFace && m_loaderMoon.LoadFromFile(m_pathImages / "MoonFace.jpg"))
        m_moonFace = LoadImageBitmap(m_loaderMoon, false, 16384, nullptr);
    m_loaderMoon.ReleaseDecoder();
    m_pHost->ShowWaitCursor(false);
}

void CTerravaneWnd::ResetBrushes()
{
    // The appearance-driven brushes belong to the panels, which rebuild
    // their own from the appearance record when this flag was set.
    m_bResetBrushes = false;
    ++m_nBrushGeneration;
}

void CTerravaneWnd::ReloadMap()
{
    m_bReloadMap = false;
    m_pHost->ShowWaitCursor(true);
    m_dayMap = {};
    m_dayCache = {};
    m_dayMap = LoadImage(m_loaderDay, ChooseDayMap(false), false, true);
    if (!m_dayMap) {
        m_options.m_map.bCustom = false;
        m_options.SetModified();
        m_dayMap = LoadImage(m_loaderDay, ChooseDayMap(true), false, true);
    }
    ++m_nDayMapGeneration;
    m_bRecalc = true;
    m_pHost->ShowWaitCursor(false);
}

void CTerravaneWnd::LoadLogo()
{
    m_logoBitmap = {};
    if (m_bLogoWanted)
        LoadLogoFile();
}

void CTerravaneWnd::LoadLogoFile()
{
    m_bLogoLoaded = false;
    const std::string& strLogo = m_options.m_logo.strFilename;
    // Only a readable regular file of sensible size: a name typed into the
    // logo dialog may for a moment be a folder, a device or a pipe.
    constexpr std::uintmax_t kMaxLogoBytes = 64u << 20;
    std::error_code ec;
    if (strLogo.empty() || !std::filesystem::is_regular_file(strLogo, ec) ||
        std::filesystem::file_size(strLogo, ec) > kMaxLogoBytes || ec || ::access(strLogo.c_str(), R_OK) != 0)
        return;
    std::string strError;
    if (m_loaderLogo.LoadFromFile(strLogo))
        m_logoBitmap = LoadImageBitmap(m_loaderLogo, false, 16384, &strError);
    else
        strError = m_loaderLogo.GetLastError();
    m_loaderLogo.ReleaseDecoder();
    m_bLogoLoaded = static_cast<bool>(m_logoBitmap);
    if (!m_bLogoLoaded && !strError.empty())
        AppLog("CTerravaneWnd: %s", strError.c_str());
}

gfx::CBitmap CTerravaneWnd::LoadIconBitmap(unsigned nId, int nWidth, int nHeight)
{
    return DrawIconBitmap(nId, nWidth, nHeight);
}
