// The background image pipeline of the map window: the first-time
// preparation, the brush reset, the map reload, the logo and the icons.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "core/AppLog.h"
#include "core/Options.h"
#include "mapwnd/DayMaps.h"
#include "mapwnd/ImageJob.h"
#include "mapwnd/MapImages.h"
#include "mapwnd/TerravaneWnd.h"

namespace {

constexpr const char* kDefaultDayMap = "DefaultTerravaneNE1.jpg";
constexpr const char* kNightMap = "BlackMarble.jpg";
// The last lines of the messages of a day map and of the night-lights map
// that cannot be loaded.
constexpr const char* kDefaultShownInstead = "The default map is shown instead.";
constexpr const char* kNightShownInstead = "The night lights cannot be shown.";

bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

CMapImageChoice CTerravaneWnd::ChooseDayMap(bool bFallback) const
{
    const COptions& o = m_options;
    CMapImageChoice c;
    if (!bFallback && o.m_map.bCustom && !o.m_map.strFilename.empty() && o.m_map.strFilename != m_strFailedCustomMap &&
        IsRegularFile(o.m_map.strFilename)) {
        c.strFile = o.m_map.strFilename;
        c.bCustom = true;
        return c;
    }
    const int n = o.m_map.nDefault;
    if (bFallback) {
        c.strFile = (n == 1 || n == 6)   ? "DefaultTerravaneNE2.jpg"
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

std::filesystem::path CTerravaneWnd::ImagePath(const std::string& strFile) const
{
    std::filesystem::path path(strFile);
    return path.is_relative() ? m_pathImages / path : path;
}

CMapImageChoice CTerravaneWnd::NightMapChoice()
{
    CMapImageChoice night;
    night.strFile = kNightMap;
    return night;
}

CTerravaneWnd::SMapOrigin CTerravaneWnd::MapOrigin(const CMapImageChoice& choice) const
{
    if (choice.bResource) return {{}, choice.nResourceId};
    std::filesystem::path path = ImagePath(choice.strFile);
    // The low-resolution family defaults are not shipped as files: the
    // built-in day map stands in for them, without an error for the file.
    if (IsBuiltinDefault(choice.strFile) && !IsRegularFile(path)) return {{}, RES_MAP_363};
    return {std::move(path), 0};
}

void CTerravaneWnd::StartDecode(std::optional<CImageDecodeJob>& job, const SMapOrigin& origin, uint32_t nWidth,
                                bool bDeferred)
{
    if (origin.nResourceId)
        job.emplace(origin.nResourceId, nWidth, bDeferred);
    else
        job.emplace(origin.path, true, kMaxMapSide, nWidth, bDeferred);
}

void CTerravaneWnd::PrefetchMaps(const gfx::SizeF& size, float fPixelsPerDip, bool bDeferred)
{
    if (m_bPrepared || !(size.width > 0.0f) || !(size.height > 0.0f)) return;
    const float fDpiScale = fPixelsPerDip > 0.0f ? fPixelsPerDip : 1.0f;
    const uint32_t nWidth = IsAzimuthal() ? 0 : FirstWorldWidthPixels(size, fDpiScale);
    auto start = [nWidth, bDeferred](SMapPrefetch& prefetch, const SMapOrigin& origin) {
        // A decode of the same map at a close width started ahead is kept.
        if (prefetch.job && prefetch.origin == origin && IsCloseWidth(prefetch.nWidth, nWidth)) return;
        prefetch.origin = origin;
        prefetch.nWidth = nWidth;
        StartDecode(prefetch.job, origin, nWidth, bDeferred);
    };
    if (!m_nightSource && NeedsNightPixels()) start(m_prefetchNight, MapOrigin(NightMapChoice()));
    if (!m_daySource) start(m_prefetchDay, MapOrigin(ChooseDayMap(false)));
}

bool CTerravaneWnd::ShowsNightLights() const
{
    // Without the night-lights map (it could not be loaded) the shadow look
    // stands in for the lights, at the day map's size.
    return m_options.m_standard.bNightLights && m_nightSource;
}

bool CTerravaneWnd::NeedsNightPixels() const
{
    return m_options.m_standard.bGreyline && m_options.m_standard.bNightLights;
}

std::vector<std::function<void()>> CTerravaneWnd::TakeDeferredDecodes()
{
    std::vector<std::function<void()>> afn;
    for (SMapPrefetch* p : {&m_prefetchDay, &m_prefetchNight})
        if (p->job)
            if (std::function<void()> fn = p->job->TakeDeferred()) afn.push_back(std::move(fn));
    return afn;
}

std::optional<CImageDecodeJob> CTerravaneWnd::TakePrefetch(SMapPrefetch& prefetch, const SMapOrigin& origin,
                                                           uint32_t nWidth)
{
    std::optional<CImageDecodeJob> job = std::move(prefetch.job);
    prefetch.job.reset();
    // A decode ahead for a width close to the first paint's serves it: the
    // frame's layout may still move the map by a few pixels after the
    // decode began.
    if (job && (!(prefetch.origin == origin) || !IsCloseWidth(prefetch.nWidth, nWidth))) job.reset();
    if (job) ++m_nPrefetchesTaken;
    return job;
}

void CTerravaneWnd::ReportMissingCustomMap(const CMapImageChoice& day)
{
    // A custom map whose file is gone (or is no file) is passed over for
    // the default map: said once, the choice kept.
    const std::string& strFile = m_options.m_map.strFilename;
    if (!m_options.m_map.bCustom || strFile.empty() || day.bCustom || strFile == m_strFailedCustomMap) return;
    m_strFailedCustomMap = strFile;
    std::string strText;
    std::error_code ec;
    if (std::filesystem::exists(strFile, ec)) {
        strText = "Failed to load file '" + strFile + "' - It is not a file.";
    } else {
        m_loaderDay.LoadFromFile(strFile); // the loader's message for a file that is not there
        strText = m_loaderDay.GetLastError();
        m_loaderDay.ReleaseDecoder();
    }
    ReportImageError(strText + "\n\n" + kDefaultShownInstead);
    AppLog("CTerravaneWnd: The custom map '%s' is missing; the default map is shown", strFile.c_str());
}

void CTerravaneWnd::ReportImageError(std::string strText)
{
    if (std::find(m_astrImageMessages.begin(), m_astrImageMessages.end(), strText) == m_astrImageMessages.end())
        m_astrImageMessages.push_back(std::move(strText));
}

CMapSource CTerravaneWnd::LoadMap(CLoadImageFile& loader, const CMapImageChoice& choice, bool bLog, uint32_t nWidth,
                                  CImageDecodeJob* pJob, bool bDecode, const std::string& strShownInstead)
{
    CMapSource map;
    std::string strError;
    auto fromResource = [&](unsigned nId) {
        strError.clear();
        if (loader.LoadFromResource(nId))
            map.Load(loader, nWidth, &strError, bDecode);
        else
            strError = loader.GetLastError();
    };
    auto take = [&](CDecodedImage decoded) {
        map = std::move(decoded.map);
        strError = std::move(decoded.strError);
    };
    if (bLog) {
        if (choice.bResource)
            AppLog("CTerravaneWnd: Loading map, resource id = %u", choice.nResourceId);
        else
            AppLog("CTerravaneWnd: Loading map, %s", ImagePath(choice.strFile).string().c_str());
    }
    const SMapOrigin origin = MapOrigin(choice);
    if (pJob)
        take(pJob->Wait(m_nImageWaitMs));
    else if (origin.nResourceId)
        fromResource(origin.nResourceId);
    else if (!bDecode) {
        if (loader.LoadFromFile(origin.path))
            map.Load(loader, nWidth, &strError, false);
        else
            strError = loader.GetLastError();
    } else
        take(DecodeImageFileOffThread(origin.path, true, kMaxMapSide, m_nImageWaitMs, nWidth));
    // A family default's file that fails gives way to the built-in map.
    if (!map && !choice.bResource && origin.nResourceId == 0 && IsBuiltinDefault(choice.strFile))
        fromResource(RES_MAP_363);
    if (!map) {
        if (strError.empty()) strError = "Failed to load file '" + origin.path.string() + "'";
        AppLog("CTerravaneWnd: %s", strError.c_str());
        ReportImageError(strShownInstead.empty() ? strError : strError + "\n\n" + strShownInstead);
    }
    loader.ReleaseDecoder();
    return map;
}

void CTerravaneWnd::FirstTimePreparation(gfx::CRenderTarget& rt)
{
    AppLog("CTerravaneWnd: Preparing background");
    if (m_fnAwaitAhead) std::exchange(m_fnAwaitAhead, {})();
    const gfx::SizeF size = rt.GetSize();
    const gfx::SizeU px = rt.GetPixelSize();
    m_fDipsPerPixel = px.width > 0 ? size.width / static_cast<float>(px.width) : 1.0f;
    if (!(m_fDipsPerPixel > 0.0f) || !std::isfinite(m_fDipsPerPixel)) m_fDipsPerPixel = 1.0f;
    m_fDpiScale = rt.GetPixelsPerDip() > 0.0f ? rt.GetPixelsPerDip() : 1.0f;
    m_bPrepared = true;
    m_bReloadMap = false;
    m_bResetBrushes = false;

    // The maps are decoded straight to the width the first pass draws them
    // at (the whole map for the azimuthal view).
    const uint32_t nWidth = IsAzimuthal() ? 0 : FirstWorldWidthPixels(size, m_fDpiScale);
    // The night-lights map (for the shading) decodes while the day map does;
    // both may have been started ahead (PrefetchMaps). The shadow look needs
    // only its size: it is read now and decoded when the lights come on. A
    // single frame decodes it when the day map has been drawn and let go,
    // so that the two are not held with the frame at once.
    const CMapImageChoice night = NightMapChoice();
    std::optional<CImageDecodeJob> nightJob = TakePrefetch(m_prefetchNight, MapOrigin(night), nWidth);
    if (m_nightSource)
        nightJob.reset();
    else if (!nightJob && NeedsNightPixels() && !m_bSingleFrame)
        StartDecode(nightJob, MapOrigin(night), nWidth);
    // Day map. A custom file that is refused (damaged, hostile, too slow)
    // gives way to the built-in map at once.
    const CMapImageChoice day = ChooseDayMap(false);
    ReportMissingCustomMap(day);
    std::optional<CImageDecodeJob> dayJob = TakePrefetch(m_prefetchDay, MapOrigin(day), nWidth);
    // The wait cursor while a map is still decoding: maps decoded ahead
    // leave nothing to wait for (the cursor would only flicker, and its first
    // showing costs the window's thread tens of milliseconds).
    if (!dayJob || !dayJob->IsReady() || (nightJob && !nightJob->IsReady())) m_pHost->ShowWaitCursor(true);
    // A custom map that fails says so and the default map stands in for
    // it; the choice itself is kept (the file may be back next time).
    m_daySource = LoadMap(m_loaderDay, day, true, nWidth, dayJob ? &*dayJob : nullptr, true,
                          day.bCustom ? kDefaultShownInstead : "");
    if (!m_daySource && day.bCustom) {
        m_strFailedCustomMap = day.strFile;
        m_daySource = LoadMap(m_loaderDay, ChooseDayMap(false), true, nWidth);
    }
    ++m_nDayMapGeneration;
    // Night-lights map. Without it the map is drawn in the shadow look
    // (which needs only the map's size) and the message says what is missing.
    if (nightJob || !m_nightSource) {
        m_nightSource = LoadMap(m_loaderNight, night, true, nWidth, nightJob ? &*nightJob : nullptr, false,
                                kNightShownInstead);
        m_nightShading.Reset();
        m_nightOverlay = {};
    }
    if (m_bLogoWanted && !m_logoBitmap) LoadLogoFile();
    m_pHost->ShowWaitCursor(false);
}

const gfx::CBitmap& CTerravaneWnd::GetMoonFace()
{
    // Decoded when the Moon panel first shows (1 MB, and the panel is off
    // by default). The face is optional: a missing file leaves it empty
    // without a word; only a file that is there and fails is reported.
    if (m_moonFace || m_bMoonFaceTried) return m_moonFace;
    m_bMoonFaceTried = true;
    if (IsRegularFile(m_pathImages / "MoonFace.jpg") && m_loaderMoon.LoadFromFile(m_pathImages / "MoonFace.jpg"))
        m_moonFace = LoadImageBitmap(m_loaderMoon, false, kMaxLogoSide, nullptr);
    m_loaderMoon.ReleaseDecoder();
    return m_moonFace;
}

void CTerravaneWnd::PrepareAuroraCanvas()
{
    // The aurora canvas (empty, the night map's size: 14.6 MB for the shipped
    // map) exists only while the aurora layer is on.
    if (!m_options.m_standard.bAurora) {
        m_auroraCanvas = {};
        return;
    }
    // The night map's size, or the day map's without it.
    const CMapSource& sizing = m_nightSource ? m_nightSource : m_daySource;
    if (!m_auroraCanvas && sizing) {
        const gfx::SizeU sz = sizing.GetSize();
        m_auroraCanvas = gfx::CBitmap::Create(sz.width, sz.height, 1.0f);
    }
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
    m_daySource.Reset();
    const uint32_t nWidth = IsAzimuthal() || !(m_rcMap.Width() > 0.0f) ? 0 : WorldWidthPixels();
    // A map chosen again is tried again, also a custom file that failed.
    m_strFailedCustomMap.clear();
    const CMapImageChoice day = ChooseDayMap(false);
    ReportMissingCustomMap(day);
    m_daySource = LoadMap(m_loaderDay, day, false, nWidth, nullptr, true, kDefaultShownInstead);
    if (!m_daySource) {
        if (day.bCustom) m_strFailedCustomMap = day.strFile;
        m_daySource = LoadMap(m_loaderDay, ChooseDayMap(true), false, nWidth);
    }
    ++m_nDayMapGeneration;
    m_bRecalc = true;
    m_pHost->ShowWaitCursor(false);
}

void CTerravaneWnd::LoadLogo()
{
    m_logoBitmap = {};
    if (m_bLogoWanted) LoadLogoFile();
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
    CDecodedImage decoded = DecodeImageFileOffThread(strLogo, false, kMaxLogoSide, m_nImageWaitMs);
    m_logoBitmap = std::move(decoded.bitmap);
    const std::string& strError = decoded.strError;
    m_bLogoLoaded = static_cast<bool>(m_logoBitmap);
    if (!m_bLogoLoaded && !strError.empty()) AppLog("CTerravaneWnd: %s", strError.c_str());
}

gfx::CBitmap CTerravaneWnd::LoadIconBitmap(unsigned nId, int nWidth, int nHeight)
{
    return DrawIconBitmap(nId, nWidth, nHeight);
}
