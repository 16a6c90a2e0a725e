#pragma once
// CTerravaneWnd: the map window without its windowing system. It holds the
// map's images, brushes and layer state, builds the background in two
// stages (the recalculation pass into the unshifted composite, the redraw
// pass into the frame bitmap, shifted to the centre longitude) and draws
// every frame onto any render target: the window's (gui/TerravaneWndGui)
// or an image surface in a test, a benchmark or a screenshot.
//
// The rest of the program steers it with four request flags and a few
// members, set directly, followed by an invalidation (IMapWndHost).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "mapwnd/Greylines.h"
#include "mapwnd/ImageJob.h"
#include "mapwnd/LoadImageFile.h"
#include "mapwnd/MapImages.h"
#include "mapwnd/MapViewport.h"
#include "mapwnd/NightShading.h"
#include "platform/gfx/LineRaster.h"
#include "platform/gfx/RenderTarget.h"
#include "platform/tz/TimeZone.h"

class CAppearanceSettings;
class CImageDecodeJob;
class COptions;
class CShapeFile;
class CSunlight;
class CStationList;
class CTerravaneWnd;

// What the map window needs of the program around it. The GUI window and
// the frame implement it; the defaults suit a headless render.
class IMapWndHost {
public:
    virtual ~IMapWndHost() = default;
    // The clock: UTC seconds since 1970 (tests fix it).
    virtual int64_t GetCurrentTime() const;
    virtual void Invalidate(bool /*bErase*/) {}
    // Repaints a part of the window (DIPs); the whole of it by default.
    virtual void InvalidateRect(float /*fLeft*/, float /*fTop*/, float /*fRight*/, float /*fBottom*/)
    {
        Invalidate(false);
    }
    // Repaints at once (a drag).
    virtual void UpdateNow() {}
    virtual void ShowWaitCursor(bool /*bShow*/) {}
    virtual void SetTimer(int /*nId*/, int /*nMilliseconds*/) {}
    virtual void KillTimer(int /*nId*/) {}
    // The main frame and its rotator.
    virtual bool HasMainFrame() const { return false; }
    virtual bool IsRotatorConnected() const { return false; }
    virtual int GetRotatorHeading() const { return -1; } // whole degrees, -1 unknown
    virtual int GetBeamWidth() const { return 0; }       // degrees
    virtual void RotateToBearing(double /*dBearingDeg*/) {}
    virtual void SetRibbonButtonText(int /*nId*/, const std::string& /*strText*/) {}
    // Commands: posted to the main frame.
    virtual void PostFrameCommand(int /*nId*/) {}
    // Whether a command can run now, and its tick (-1 never ticked, else
    // 0 or 1); false when there is no frame to ask.
    virtual bool GetCommandState(int /*nId*/, bool& /*bEnabled*/, int& /*nCheck*/) const { return false; }
    // The zoom (m_standard.nZoom) or the azimuthal range (m_gc.nZoom) was
    // changed by a map gesture: the frame shows the new value on its sliders.
    virtual void OnZoomChanged() {}
    // The tracked satellite's sub-point (degrees) at a time, for centre mode
    // 9994; false without a tracked satellite.
    virtual bool GetTrackedSatellitePoint(int64_t /*tUtc*/, double& /*dLat*/, double& /*dLon*/) { return false; }
    // Starts the text scroller when it is idle but holds text.
    virtual void StartTextScrollerIfIdle() {}
    // A pop-up of the program is on the screen (a menu, a drop-down, a
    // tooltip): the window's thread must be free to paint it at once.
    virtual bool IsPopupOpen() const { return false; }
    // The window's first paint is done (the start's deferred work follows).
    virtual void OnFirstPaint() {}
};

// A layer drawn by another part of the program in its place of the frame.
// rtWindow is the window's target (for resources), rtTarget the one being
// built (the composite, the frame bitmap or the window itself).
using MapLayerFn = std::function<void(CTerravaneWnd& wnd, gfx::CRenderTarget& rtWindow, gfx::CRenderTarget& rtTarget)>;

// The background layers of the recalculation pass, in drawing order. Each is
// drawn when its options are on (the pass tests them) and a function is set.
enum class EBackgroundLayer {
    Aurora,          // m_standard.bAurora
    Borders,         // m_standard.bBorders
    TimeZones,       // m_standard.bTimezones
    Prefixes,        // m_standard.bPrefixes
    CQZones,         // m_standard.bCQZones
    ITUZones,        // m_standard.bITUZones
    Maidenhead,      // m_standard.bMaidenhead
    StationsOverlay, // m_stations.bEnable and m_stations.overlay.bEnable
    SunMoon,         // m_standard.bMoon, m_moon.bFootprint, m_standard.bSubLunar or m_standard.bSubSolar
    RotatorBeam,     // the main frame's rotator connected with a heading of 0 or more
    Count
};

// Steps of the redraw pass drawn by other parts (after the shifted composite).
enum class ERedrawLayer {
    CQCaption,  // m_standard.bCQZones
    ITUCaption, // m_standard.bITUZones
    Count
};

// Layers drawn on every paint of the flat map, in drawing order.
enum class EFrameLayer {
    Logo,          // always called (tests m_logo.bEnable itself)
    MoonFootprint, // m_moon.bFootprint
    DXSpots,       // m_dxSpots.bEnable
    Satellites,    // m_standard.bSatellites
    Clock,         // m_standard.bClock
    SunrisePanel,  // m_standard.bSunrise
    SpaceWeather,  // m_space.bEnable
    DXStatus,      // m_dxSpots.bEnable (status line and nearest spot)
    AuroraLegend,  // m_standard.bAurora and m_aurora.bLegend
    Locator,       // always called (tests m_standard.bLocator itself)
    MoonPanel,     // m_standard.bMoon
    MouseInfo,     // m_mouse.bEnable
    HeadingBox,    // the main frame's rotator connected
    // Azimuthal projection: per-frame steps after the frame bitmap.
    AzimuthalBitmap,
    AzimuthalGrid,
    AzimuthalBeam,
    Count
};

// A panel of the flat map as its layer laid it out in the frame being drawn
// (DIPs): the box it fills (its shadow not included) and the rectangle its
// words take. Tests read them to check that no panel covers another's words.
struct CPanelPlace {
    EFrameLayer eLayer = EFrameLayer::Count;
    CMapRect rcFrame;
    CMapRect rcText;
};

// Whether the insides of two rectangles meet (touching edges do not).
bool PanelRectsMeet(const CMapRect& a, const CMapRect& b);

// The way a panel steps aside from the panels drawn before it: up (the
// panels at the bottom), down (those at the top), right (the heading box) or
// sideways into the map when there is no room in the first direction.
enum class EPanelMove { Up, Down, Left, Right };

// Map image files and resources.
struct CMapImageChoice {
    bool bResource = false;
    unsigned nResourceId = 0;
    std::string strFile;  // a file name in the image folder, or a full path
    bool bCustom = false; // the user's own day map
};

// The longest the window waits for an image file to be read and decoded:
// the largest shipped maps take well under a second.
constexpr int kImageWaitMs = 10000;

class CTerravaneWnd {
public:
    // Resource ids of the two built-in day maps and of the icons.
    static constexpr unsigned RES_MAP_363 = 363;
    static constexpr unsigned RES_MAP_414 = 414;
    static constexpr unsigned IDI_HOME = 331;
    static constexpr unsigned IDI_LOCATOR = 351;
    static constexpr unsigned IDI_FULLSCREEN = 367;
    // Timers.
    static constexpr int TIMER_CURSOR_ACTIVE = 100;
    static constexpr int TIMER_CURSOR_FADE = 101;
    static constexpr int TIMER_CURSOR_HIDE = 102;
    static constexpr int TIMER_FULLSCREEN_ICON = 104;
    // Commands the window posts.
    static constexpr int ID_STANDARD = 32771;
    static constexpr int ID_GREAT_CIRCLE = 32772;
    static constexpr int ID_FULLSCREEN = 32786;
    static constexpr int ID_SLIDER_GC = 32871;
    static constexpr int ID_SLIDER_ZOOM = 32872;
    static constexpr int ID_ROTATOR_FLIP_PATH = 406;

    // The background colour of the window, the letterbox and the composite.
    static constexpr uint32_t BACKGROUND_RGB = 0x202050;

    CTerravaneWnd(COptions& options, IMapWndHost* pHost = nullptr);
    virtual ~CTerravaneWnd();
    CTerravaneWnd(const CTerravaneWnd&) = delete;
    CTerravaneWnd& operator=(const CTerravaneWnd&) = delete;

    // ---- Request flags (set by others, acted on at the next paint) ----
    bool m_bRedraw = false;
    bool m_bRecalc = false;
    bool m_bResetBrushes = false;
    bool m_bReloadMap = false;
    bool m_bPrepared = false;
    // The last paint left its recalculation or redraw pass for later
    // because a pop-up was open; the host paints again once it has closed.
    bool m_bPassesHeld = false;
    // A pass is held for at most this long (displayed seconds), so a pop-up
    // that never closes cannot stop the map (a test may widen it).
    static constexpr int64_t kMaxHeldSeconds = 10;
    int64_t m_nMaxHeldSeconds = kMaxHeldSeconds;
    int64_t m_tHeldSince = 0;

    // ---- Time ----
    int64_t m_tOffsetTime = 0;
    bool m_bUseOffsetTime = false;
    int64_t m_tDisplay = 0;
    int64_t m_tLastRecalc = 0;
    int64_t m_tLastCentreRecalc = 0;

    // ---- Projection and geometry ----
    // The projection is the options' (m_map.nProjection); the window keeps no copy.
    bool IsAzimuthal() const;
    CViewport m_viewport;
    CMapRect m_rcMap;
    CMapRect m_rcView;
    CMapRect m_rcSource;
    float m_fMargin = 0.0f;
    gfx::SizeF m_sizeDayImage;   // DIPs
    gfx::SizeF m_sizeLastRecalc; // the render target at the last recalculation
    float m_fDipsPerPixel = 1.0f;
    float m_fDpiScale = 1.0f; // physical pixels per DIP
    double m_dCentreShift = 0.0;
    float m_fAzimuthalX = 0.0f, m_fAzimuthalY = 0.0f, m_fAzimuthalRadius = 0.0f;
    float m_fTimeZoneStripHeight = 0.0f;
    bool m_bLegendDrawn = false;
    CMapRect m_rcLegend;
    // Panels placed in this frame that later panels keep clear of (empty
    // when not drawn): the Moon panel and the floating locator tool (DIPs).
    CMapRect m_rcMoonPanel;
    CMapRect m_rcLocatorTool;
    // The panels of the flat frame being drawn, in drawing order; each panel
    // layer adds its own as it lays itself out (cleared at each frame).
    std::vector<CPanelPlace> m_aPanelPlaces;
    void AddPanelPlace(EFrameLayer e, const CMapRect& rcFrame, const CMapRect& rcText)
    {
        m_aPanelPlaces.push_back({e, rcFrame, rcText});
    }
    // rc moved (eMove) until it meets none of the boxes of the panels placed
    // so far in this frame, with fGap between: a panel drawn later never
    // covers the words of one drawn before it.
    CMapRect ClearOfPanels(CMapRect rc, EPanelMove eMove, float fGap) const;
    // The first of the moves that leaves rc clear of those panels and inside
    // the visible map; rc as it is when none does.
    CMapRect PlaceClearOfPanels(const CMapRect& rc, std::initializer_list<EPanelMove> aMoves, float fGap) const;
    // The clock panel's area at its last draw, shadow included (empty when
    // it was not drawn): a tick that changes only the seconds repaints this.
    CMapRect m_rcClock;
    // Where the clock's seconds stood at its last draw, shadows included,
    // when they are drawn apart from the rest of their row (empty otherwise):
    // a new second within the minute then repaints only these.
    std::vector<CMapRect> m_arcClockSeconds;
    // The appearance record of the panels (colours, styles); null draws them
    // in the default appearance.
    const CAppearanceSettings* m_pAppearance = nullptr;
    // The station list of the stations overlay (the program's; null draws no
    // stations). The overlay keeps its sunrise and sunset caches in it.
    CStationList* m_pStations = nullptr;

    // Counts the day maps loaded (first preparation, reloads): the azimuthal
    // reprojection rebuilds its source when this changed.
    int m_nDayMapGeneration = 0;

    // ---- Brushes ----
    // Counts the brush resets: a panel that keeps brushes made from the
    // appearance record makes them again when this changed since it made them.
    int m_nBrushGeneration = 0;

    // ---- Mouse and full screen ----
    bool m_bMouseInside = false;
    int m_nLastMouseX = -1, m_nLastMouseY = -1;
    bool m_bDragging = false;
    int m_nDragStartX = 0, m_nDragStartY = 0;
    int m_nWheelRest = 0;               // wheel units short of a whole notch
    int m_nCursorX = 0, m_nCursorY = 0; // where the last mouse message was
    bool m_bCursorActive = false;
    bool m_bCursorFaded = false;
    bool m_bCursorHidden = false;
    bool m_bShowFullScreenIcon = false;
    bool m_bFullScreenIconShown = false;
    CMapRect m_rcFullScreenIcon;

    // ---- Logo ----
    bool m_bLogoWanted = true;
    uint32_t m_nResourceGeneration = 0;
    bool m_bLogoLoaded = false;
    gfx::CBitmap m_logoBitmap;

    // ---- Drawing ----
    // Draws one frame on the target (the window's paint).
    void OnDraw2D(gfx::CRenderTarget& rt);
    void PrepareBackground(gfx::CRenderTarget& rt);
    // The Direct2D-device-loss recovery: drops every image and cached state
    // so that the next paint prepares everything again.
    void OnRecreated2DResources();
    // A render of one frame (a file, a benchmark): every picture of the
    // passes (the decoded maps, the night overlay, the composite, the
    // greyline layer, the frame bitmap) is released as soon as the next
    // stage has drawn it, so that few are held at once. The next paint makes
    // them all again. The live window keeps them for its repaints.
    void SetSingleFrame(bool bSingleFrame) { m_bSingleFrame = bSingleFrame; }
    // Counts the recoveries, so a layer that keeps resources of its own
    // (and the data read with them) knows to drop them.
    uint32_t GetResourceGeneration() const { return m_nResourceGeneration; }
    // "Terravane::nMsgRedraw".
    void OnRedraw(int64_t lParam);
    // The display-time tick (every 100 ms): on a new second the time is
    // stored and, on the flat map, what shows it is repainted: the whole map
    // when a minute begins, a time-driven layer is on, a moving centre has
    // moved far enough (CentreMovedSinceDrawn) or a recalculation is due;
    // only the clock when just its seconds changed; nothing otherwise.
    void UpdateDisplayTime();
    enum class ETickRepaint { Nothing, Clock, Whole };
    ETickRepaint TickRepaint(int64_t tPrevious, int64_t tNow, bool bCentreMoved) const;
    // A centre that follows the Sun, its shadow or a satellite on the
    // unzoomed map: true when at time t it lies kCentreRepaintPixels or more
    // of the map's pixels from where the last picture drew it, or the
    // picture's whole-pixel shift differs (a Sun-centred map 1920 pixels
    // wide moves a quarter of a pixel in about 11 s). Every other moving
    // centre: true.
    bool CentreMovedSinceDrawn(int64_t t);
    static constexpr double kCentreRepaintPixels = 0.25;
    void LoadLogo();

    // ---- Time-zone index (filled when first looked up) ----
    // One entry per Windows time zone, in key-name order, and the lookups
    // from a key name and from a display text to the entry's index.
    void BuildTimeZoneIndex();
    std::vector<tz::WindowsZone> m_aTimeZones;
    std::unordered_map<std::string, int> m_mapTimeZoneKeys;
    std::unordered_map<std::string, int> m_mapTimeZoneDisplays;
    // The zone of a key name; null when the key is not in the index.
    const tz::WindowsZone* FindTimeZone(const std::string& strKey);

    // ---- Shapes (loaded once at start-up by the program, which keeps them) ----
    // Country borders and state borders (map frame: x = longitude + 180,
    // y = latitude + 90) and the time-zone areas (longitude, latitude); each
    // may be null (not loaded, or a headless window without them).
    void SetShapes(const CShapeFile* pCountries, const CShapeFile* pStates, const CShapeFile* pTimeZones)
    {
        m_pCountryShapes = pCountries;
        m_pStateShapes = pStates;
        m_pTimeZoneShapes = pTimeZones;
    }
    const CShapeFile* GetCountryShapes() const { return m_pCountryShapes; }
    const CShapeFile* GetStateShapes() const { return m_pStateShapes; }
    const CShapeFile* GetTimeZoneShapes() const { return m_pTimeZoneShapes; }

    // ---- Layers of other parts ----
    void SetBackgroundLayer(EBackgroundLayer e, MapLayerFn fn) { m_afnBackground[static_cast<int>(e)] = std::move(fn); }
    void SetRedrawLayer(ERedrawLayer e, MapLayerFn fn) { m_afnRedraw[static_cast<int>(e)] = std::move(fn); }
    void SetFrameLayer(EFrameLayer e, MapLayerFn fn) { m_afnFrame[static_cast<int>(e)] = std::move(fn); }
    // The azimuthal recalculation (draws the reprojected map into the target).
    void SetAzimuthalMap(MapLayerFn fn) { m_fnAzimuthalMap = std::move(fn); }

    // ---- Layers of the background built here ----
    void DrawNightShading(gfx::CRenderTarget& rtTarget);
    // The seven lines of the greyline table from their layer, which is made
    // again only when the time of the last recalculation, the viewport or
    // the target changed.
    void DrawGreylines(gfx::CRenderTarget& rtTarget);
    int GetGreylineLayerBuilds() const { return m_nGreylineBuilds; }
    // How many recalculations drew straight into the window's target (tests).
    int GetRecalculationsInTarget() const { return m_nRecalculationsInTarget; }
    // How many paints ran a recalculation or redraw pass (tests).
    int GetPassPaints() const { return m_nPassPaints; }
    // One line of the table, with the points its last calculation kept,
    // appended to the lines' runs for a frame of nWidth x nHeight pixels.
    void DrawGreyline(int nWidth, int nHeight, float fPixelsPerDip, int nIndex, bool bDraw, bool bBold);
    void DrawHomeMarker(gfx::CRenderTarget& rtTarget, int nSize);

    // ---- Projection ----
    // Centre longitude and latitude of the current centre mode (degrees).
    float GetCentreLongitude();
    float GetCentreLatitude();
    // Maps a point to the window. bShifted: the point belongs on the shifted
    // frame (greylines, per-paint layers); false for layers drawn into the
    // unshifted composite.
    bool MapPoint(double dLonDeg, double dLatDeg, bool bShifted, float& x, float& y);
    // The points of a great circle from (dLat1Deg, dLon1Deg) along the
    // bearing at the n distances (km), in the window's shared work arrays
    // (valid until the next call; grown on demand). Longitudes not wrapped.
    void CalcPathPoints(const float* pDistKm, int n, double dLat1Deg, double dLon1Deg, double dBearingDeg,
                        const float** ppLatDeg, const float** ppLonDeg);
    // The sub-point of the Sun (1) or the Moon (2) at m_tOffsetTime, radians,
    // longitude 0..2 pi.
    void GetBodyPosition(int nBody, double& dLatRad, double& dLonRad);

    // ---- Sunrise and sunset (the one way every part formats them) ----
    // The sunrise (sunset) at a place on the day of *pTime, in UTC or the
    // computer's local time: returns the seconds of the day and writes the
    // text "HH:MM:SS", "  :  :  " (the sun stays up, status 0), "##:##:##"
    // (it stays down, status 1) or "" (no time can be formed, status
    // SUN_NO_TIME); status 2 when the event happens that day.
    static int GetSunriseString(const int64_t* pTime, bool bUTC, std::string* pstrText, int* pnStatus, double dLatDeg,
                                double dLonDeg);
    static int GetSunsetString(const int64_t* pTime, bool bUTC, std::string* pstrText, int* pnStatus, double dLatDeg,
                               double dLonDeg);

    // ---- Mouse (positions in physical client pixels) ----
    void OnMouseMove(int x, int y, bool bLeftDown, bool bShift);
    void OnMouseLeave();
    // Returns true when the press lies on the map (the message is passed on).
    bool OnLButtonDown(int x, int y, bool bShift);
    void OnLButtonUp(int x, int y, bool bShift);
    void OnLButtonDblClk();
    // nDelta in wheel units (120 a notch); bits of a notch add up.
    void OnMouseWheel(int nDelta, bool bShift);
    // Returns true when the context menu is to be shown.
    bool OnRButtonUp(int x, int y, bool bShift);
    void OnTimer(int nId);
    // The zoom command of the map's gestures (wheel, "+" and "-"): moves the
    // zoom, or on the azimuthal map the range, by steps of the zoom tables and
    // writes it to the options.
    void StepZoom(int nSteps);
    void RotateToCursor(bool bLongPath);

    // ---- Images ----
    // The folder the map image files are read from (the program folder).
    void SetImageFolder(const std::filesystem::path& path)
    {
        m_pathImages = path;
        m_bMoonFaceTried = false;
    }
    const std::filesystem::path& GetImageFolder() const { return m_pathImages; }
    // The day map for the options: the custom file, the table entry, or for
    // the map reload the family default.
    // A custom file that failed (m_strFailedCustomMap) counts as not chosen.
    CMapImageChoice ChooseDayMap(bool bFallback) const;
    // Icon bitmaps drawn by the program at the requested size.
    gfx::CBitmap LoadIconBitmap(unsigned nId, int nWidth, int nHeight);
    // Before the first paint: starts decoding the day and night map files on
    // threads of their own at the width the first paint will need for a
    // window of size (DIPs) at fPixelsPerDip, so that it finds them ready.
    // The first paint takes a decode only for the same file and width; any
    // other is dropped and the map decoded as without this call. bDeferred:
    // the decodes wait to be run (TakeDeferredDecodes) instead of starting.
    void PrefetchMaps(const gfx::SizeF& size, float fPixelsPerDip, bool bDeferred = false);
    // The decodes PrefetchMaps deferred, day map first, to run in turn on a
    // thread of the caller's (they may outlive this window).
    std::vector<std::function<void()>> TakeDeferredDecodes();
    // Called (once) when the first paint begins its preparation: waits for
    // work made ahead for it on another thread (lines of its layers).
    void SetAwaitAhead(std::function<void()> fn) { m_fnAwaitAhead = std::move(fn); }
    // How many prefetched decodes the first paint took (tests).
    // Takes over the decodes another (window-less) map window started ahead
    // with PrefetchMaps, for the first paint; they serve it only when they
    // are of the same maps at the same width.
    void AdoptPrefetches(CTerravaneWnd& other)
    {
        m_prefetchDay = std::move(other.m_prefetchDay);
        m_prefetchNight = std::move(other.m_prefetchNight);
        other.m_prefetchDay.job.reset();
        other.m_prefetchNight.job.reset();
    }
    int GetPrefetchesTaken() const { return m_nPrefetchesTaken; }
    // The longest the window waits for an image file to be read and decoded
    // (kImageWaitMs); a test sets its own, longer for a slow build, shorter
    // for a decode it holds on purpose.
    void SetImageWaitMs(int nWaitMs) { m_nImageWaitMs = nWaitMs; }
    // Whether every map started ahead has finished decoding, waiting at most
    // nWaitMs for each (tests).
    bool ArePrefetchesReady(int nWaitMs = 0) const
    {
        return (!m_prefetchDay.job || m_prefetchDay.job->IsReady(nWaitMs)) &&
               (!m_prefetchNight.job || m_prefetchNight.job->IsReady(nWaitMs));
    }

    // The messages of images that could not be loaded ("Load Image File",
    // the loaders' texts), oldest first, taken once: the window shows them
    // after its paint, never from inside it.
    std::vector<std::string> TakeImageMessages() { return std::exchange(m_astrImageMessages, {}); }
    bool HasImageMessages() const { return !m_astrImageMessages.empty(); }

    // Whether a day (night-lights) map is loaded.
    bool HasDayMap() const { return static_cast<bool>(m_daySource); }
    bool HasNightMap() const { return static_cast<bool>(m_nightSource); }
    // The day map at its whole size (the azimuthal view samples it); the
    // flat map's copy at the world width is made again after it.
    const gfx::CBitmap& GetWholeDayMap();
    const gfx::CBitmap& GetCompositeBitmap() const { return m_composite; }
    const gfx::CBitmap& GetFrameBitmap() const { return m_frame; }
    // Only while the aurora layer is on.
    const gfx::CBitmap& GetAuroraCanvas() const { return m_auroraCanvas; }
    gfx::CBitmap& GetAuroraCanvasForDrawing() { return m_auroraCanvas; }
    // The Moon panel's picture, decoded on first use.
    const gfx::CBitmap& GetMoonFace();
    const gfx::CBitmap& GetNightOverlay() const { return m_nightOverlay; }
    // The map image decoded for a world width (physical pixels); the copy is
    // made again only when that width changes.
    const gfx::CBitmap& GetScaledDayMap(uint32_t nWorldWidth);
    const gfx::CBitmap& GetScaledNightMap(uint32_t nWorldWidth);
    int GetDayMapScalings() const { return m_daySource.GetBuilds(); }
    // The day map's copy as last decoded, without decoding (tests).
    const gfx::CBitmap& GetDayMapCopy() const { return m_daySource.GetLastScaled(); }
    int GetNightMapDecodes() const { return m_nightSource.GetBuilds(); }
    const CNightShading& GetNightShading() const { return m_nightShading; }

    COptions& GetOptions() { return m_options; }
    // Draws a world-sized bitmap (day map, night or aurora overlay) into the
    // map rectangle through the viewport's segments, each part composited
    // with mode.
    void DrawWorldBitmap(gfx::CRenderTarget& rtTarget, const gfx::CBitmap& bitmap, bool bMoveSeam,
                         gfx::CompositeMode mode = gfx::CompositeMode::SourceOver);
    IMapWndHost& GetHost() { return *m_pHost; }

protected:
    uint32_t WorldWidthPixels() const;
    // The world width the first recalculation pass will ask for at this size.
    uint32_t FirstWorldWidthPixels(const gfx::SizeF& size, float fDpiScale) const;

    void FirstTimePreparation(gfx::CRenderTarget& rt);
    void LoadLogoFile();
    void ResetBrushes();
    void ReloadMap();
    void PrepareAuroraCanvas();
    // A target drawing into the kept bitmap of a pass (made anew when the
    // window's size changed); null when no bitmap can be made.
    std::unique_ptr<gfx::CRenderTarget> PassTarget(gfx::CRenderTarget& rt, gfx::CBitmap& bitmap);
    void RecalculationPass(gfx::CRenderTarget& rt);
    void RedrawPass(gfx::CRenderTarget& rt);
    void AzimuthalPass(gfx::CRenderTarget& rt);
    // For a day map that covers the map's rectangle (DayMapCoversMap):
    // copies it straight into the pass's pixels when its copy is exactly as
    // large as the rectangle; false (nothing drawn) otherwise.
    bool CopyDayMap(gfx::CRenderTarget& rtTarget);
    // Whether the day map, drawn, hides everything inside the map's rectangle.
    bool DayMapCoversMap(gfx::CRenderTarget& rtTarget);
    // Draws a world-sized bitmap (day map, night overlay) into the viewport:
    // whole when unzoomed, by segments when zoomed.
    void DrawFullScreenIcon(gfx::CRenderTarget& rt, float w, float h);
    // A map image decoded at no more than nWidth (0: whole); without bDecode
    // only read (its first use decodes it).
    // pJob: its decode, when it was started ahead (the night map decodes
    // while the day map does).
    // A failure is logged and its message queued (TakeImageMessages), with
    // strShownInstead as a last line when given.
    CMapSource LoadMap(CLoadImageFile& loader, const CMapImageChoice& choice, bool bLog, uint32_t nWidth,
                       CImageDecodeJob* pJob = nullptr, bool bDecode = true, const std::string& strShownInstead = {});
    // Queues a message for TakeImageMessages (one of each text at a time).
    void ReportImageError(std::string strText);
    // Reports a chosen custom map that ChooseDayMap passed over (no file).
    void ReportMissingCustomMap(const CMapImageChoice& day);
    // Whether the shading shows the night map's pixels (the night-lights
    // look); otherwise only its size counts.
    bool NeedsNightPixels() const;
    // Whether the shading shows the lights now (the look, and the map there).
    bool ShowsNightLights() const;
    // A map file's place: a relative name is in the image folder.
    std::filesystem::path ImagePath(const std::string& strFile) const;
    // Where a map is decoded from: a file, or the program's data (a resource).
    struct SMapOrigin {
        std::filesystem::path path;
        unsigned nResourceId = 0;
        bool operator==(const SMapOrigin&) const = default;
    };
    static CMapImageChoice NightMapChoice();
    // The night map's, or a day map's: a family default that is not shipped
    // as a file is the built-in map.
    SMapOrigin MapOrigin(const CMapImageChoice& choice) const;
    // A decode started by PrefetchMaps.
    struct SMapPrefetch {
        SMapOrigin origin;
        uint32_t nWidth = 0;
        std::optional<CImageDecodeJob> job;
    };
    // Starts decoding origin at nWidth (0: whole) on a thread of its own.
    static void StartDecode(std::optional<CImageDecodeJob>& job, const SMapOrigin& origin, uint32_t nWidth,
                            bool bDeferred = false);
    // The prefetched decode of origin at nWidth, if there is one; a decode of
    // another map or width is dropped (its thread ends by itself).
    std::optional<CImageDecodeJob> TakePrefetch(SMapPrefetch& prefetch, const SMapOrigin& origin, uint32_t nWidth);
    bool HasTimeDependentLayer() const;
    CCentreInputs GatherCentreInputs(bool bNeedLatitude);
    void ShiftComposite(gfx::CRenderTarget& rtTarget);
    // Whether a single frame can recalculate straight into the window's
    // target (its pixels at one per DIP, the map's edges on whole pixels)
    // and shift the map there in place: no composite is made.
    bool CanRecalculateInTarget(gfx::CRenderTarget& rt) const;
    // The centre shift of the map's columns: sets m_dCentreShift and gives
    // the whole pixels p (0 <= p < the map's width) that output column x
    // takes composite column L + ((x - L + p) mod W) from; false when the
    // map is too narrow to draw.
    bool CentreShiftPixels(float& p);
    // ShiftComposite for a composite drawn into the target itself.
    void ShiftInTarget(gfx::CRenderTarget& rt);
    // Fills the target around the map with the background colour.
    void FillMargins(gfx::CRenderTarget& rtTarget);
    int64_t Now() const { return m_pHost->GetCurrentTime(); }
    // The night overlay, its state and the night map's decoded copy go
    // (the shading is off, or a single frame has drawn them).
    void ReleaseNightShading();
    // The greyline layer and its spans go.
    void ReleaseGreylineLayer();

    COptions& m_options;
    IMapWndHost* m_pHost;
    IMapWndHost m_defaultHost;
    std::filesystem::path m_pathImages;

    // Image loaders: day map, night map, logo, Moon face.
    CLoadImageFile m_loaderDay;
    CLoadImageFile m_loaderNight;
    CLoadImageFile m_loaderLogo;
    CLoadImageFile m_loaderMoon;

    // Bitmaps.
    CMapSource m_daySource;
    CMapSource m_nightSource;
    std::function<void()> m_fnAwaitAhead;
    SMapPrefetch m_prefetchDay;
    SMapPrefetch m_prefetchNight;
    int m_nPrefetchesTaken = 0;
    gfx::CBitmap m_auroraCanvas;
    gfx::CBitmap m_composite;
    // The composite serves redraw passes without a recalculation (a shift of
    // the centre, a layer of the redraw pass toggled); it is released once no
    // pass has used it for kCompositeHeldSeconds of displayed time, and the
    // next such pass recalculates first (most of the 20 s between periodic
    // recalculations it would only wait).
    static constexpr int64_t kCompositeHeldSeconds = 2;
    int64_t m_tCompositeUsed = 0;
    bool m_bCompositeReleased = false;
    gfx::CBitmap m_frame;
    gfx::CBitmap m_nightOverlay;
    gfx::CBitmap m_moonFace;
    bool m_bMoonFaceTried = false; // GetMoonFace looked for the file
    gfx::CBitmap m_iconHome;
    gfx::CBitmap m_iconLocator;
    gfx::CBitmap m_iconFullScreen;
    bool m_bNoMapLogged = false;
    std::vector<std::string> m_astrImageMessages;
    // The custom map file that failed at the first paint: the default map is
    // shown for it until a reload (the user's choice) tries it again.
    std::string m_strFailedCustomMap;
    int m_nImageWaitMs = kImageWaitMs;
    bool m_bSingleFrame = false;
    // The last recalculation drew into the window's target (a single frame):
    // the redraw pass shifts it there.
    bool m_bCompositeInTarget = false;

    // Brushes.
    gfx::CSolidColorBrush m_brBackground;
    gfx::CSolidColorBrush m_brBlack;
    gfx::CSolidColorBrush m_brWhite; // (255, 250, 250)
    gfx::CSolidColorBrush m_brGreyline;
    gfx::CSolidColorBrush m_brBorder;
    gfx::CStrokeStyle m_dashStyle;

    // Night shading and greylines.
    // The Sun of one displayed time, shared by the map's centre, the night
    // shading and the greylines (each turns the Earth to its own offset
    // first): its terminator curve is made once per recalculation.
    CSunlight& SunAt(int64_t tTime);
    std::unique_ptr<CSunlight> m_pSun;
    int64_t m_tSun = 0;
    double m_dSunObsLat = 0.0, m_dSunObsLon = 0.0;
    CNightShading m_nightShading;
    std::array<std::vector<float>, 7> m_aafGreylineLat;
    std::array<std::vector<CGreylinePoint>, 7> m_aaGreylinePoints;
    std::array<std::vector<CGreylinePoint>, 7> m_aaGreylineDraw; // simplified; empty: not drawn
    int64_t m_tGreylineTime = 0;                                 // the displayed time of the last recalculation
    CGreylineKey m_greylineKey;                                  // of the lines in the layer
    gfx::CLineRaster m_greylineRaster;                           // strokes them into runs of pixels
    gfx::SpanLayer m_greylineLines;                              // each stroke's runs, one after another
    gfx::SpanLayer m_greylineLayer;                              // the strokes laid over transparent pixels
    bool m_bGreylineLayer = false;                               // false: no layer made for the key
    int m_nGreylineBuilds = 0;
    int m_nRecalculationsInTarget = 0;
    int m_nPassPaints = 0;
    std::vector<float> m_afPathLat, m_afPathLon;

    // Shapes handed in (not owned).
    const CShapeFile* m_pCountryShapes = nullptr;
    const CShapeFile* m_pStateShapes = nullptr;
    const CShapeFile* m_pTimeZoneShapes = nullptr;

    // Layers of other parts.
    std::array<MapLayerFn, static_cast<int>(EBackgroundLayer::Count)> m_afnBackground;
    std::array<MapLayerFn, static_cast<int>(ERedrawLayer::Count)> m_afnRedraw;
    std::array<MapLayerFn, static_cast<int>(EFrameLayer::Count)> m_afnFrame;
    MapLayerFn m_fnAzimuthalMap;

    // Set while a pass runs: the window's target (for layers that make
    // resources on it).
    gfx::CRenderTarget* m_pWindowTarget = nullptr;
};

// The bytes of a built-in JPEG resource (the day maps 363 and 414); false
// when the program holds no such resource.
bool FindJpgResource(unsigned nId, const unsigned char** ppData, size_t* pnSize);
