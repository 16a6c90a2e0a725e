#pragma once
// The options of one layout, kept in "Layout_%d.xml" in the data folder.
//
// Every member is named exactly like the attribute under which the layout
// file stores it ("m_standard.bClock" is the key of m_standard.bClock).
// Members are read and written directly, on the UI thread only; after a
// change the caller runs SetModified(), the option-change protocol:
//  - while a frame is registered (SetFrameTarget), it posts
//    "CMainFrame::nMsgOptions" (wParam 0, lParam 0) to it; the frame restarts
//    its one-shot 1000 ms timer, marks its title with "*", and when the timer
//    fires calls SaveDeferred() on the current layout's options and removes
//    the "*";
//  - while none is (start-up), it saves layout m_nLayout at once.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MapCentre.h"
#include "core/OptionsTimeZone.h"

class IMessageTarget;

// The map's projection. The layout file stores it as a number (0, 1); a
// number that is neither shows the rectangular map.
enum class EProjection { Rectangular, Azimuthal };

using COLORREF = std::uint32_t; // 0x00BBGGRR, red in the low byte

// A point of the options: the home point, the map centre and the centre of
// the azimuthal projection.
struct CMapPoint {
    double dLat = 0.0;       // degrees, north positive
    double dLon = 0.0;       // degrees, east positive
    double dAlt = 0.0;       // metres
    int nHomeMarker = 0;     // marker style drawn at the point
    std::string strLocator;  // Maidenhead locator
    std::string strLocation; // place text
    std::string strTimezone; // time-zone name
    std::string strTitle;    // "Home", or a station's title; never stored

    bool operator==(const CMapPoint&) const = default;
};

// The range of a numeric option, stated once on the option's key row: a
// layout loads into it, and the ribbon's and dialogs' sliders and the map's
// clamps read it there. A slider that sets the option maps its position p to
// nOffset + nStep * p, or, for a table of steps, to the table's entry p.
struct SOptionRange {
    int nMin = 0;
    int nMax = 0;
    int nStep = 1;
    int nOffset = 0;
    std::span<const int> (*pfnSteps)() = nullptr;

    int Clamp(int n) const { return std::clamp(n, nMin, nMax); }
    int SliderMin() const { return ToSlider(nMin); }
    int SliderMax() const { return ToSlider(nMax); }
    // The option's value at a slider position (kept in the range), and the
    // position of a value (truncated toward zero; for a table, the index of
    // the equal entry, 0 when none is equal).
    int FromSlider(int nPos) const;
    int ToSlider(int nValue) const;
};

class COptions {
public:
    COptions();

    // The defaults; bHome also resets the home point. See the member list for
    // the members left alone (layout titles, font and time-zone names, lists).
    void SetDefaults(bool bHome);

    // The option-change protocol, run after a member was changed.
    void SetModified();
    // The frame's deferred save: counts it and saves layout m_nLayout. On
    // failure pstrError says which file and why.
    bool SaveDeferred(std::string* pstrError = nullptr);

    // "Layout_<n>.xml" in the data folder. Load starts from the defaults; a
    // file that cannot be parsed is kept as "<name>.bad" and the defaults
    // stay. Load returns true when a file was read. Neither touches m_nLayout.
    bool Load(int nLayout);
    bool Save(int nLayout, std::string* pstrError = nullptr) const;
    bool LoadFile(const std::filesystem::path& path);
    bool SaveFile(const std::filesystem::path& path, std::string* pstrError = nullptr) const;
    // The text Save writes (declaration, comment header, Root, Values).
    std::string ToXml(const std::filesystem::path& path) const;
    static std::filesystem::path GetLayoutPath(int nLayout);

    // The other-satellites list and its XML text, kept in step.
    void OtherSatellitesToXML(const std::vector<unsigned>& anCheck, const std::vector<std::string>& astrName,
                              const std::vector<std::string>& astrNorad);
    void OtherSatellitesFromXML();

    // Makes the home point the map's centre point (and the azimuthal centre).
    void SetCentreToHome(bool bResetScroll);

    bool IsMapBackSolid() const { return m_map.bBackSolid; }
    int GetMapAlphaBack() const { return m_map.nAlphaBack; }
    bool IsStationsEnabled() const { return m_stations.bEnable; }
    bool IsStationsOverlayEnabled() const { return m_stations.overlay.bEnable; }
    CMapCentre GetCentreLong() const { return m_standard.centreLong; }
    // The one place the projection is kept (m_map.nProjection).
    EProjection GetProjection() const
    {
        return m_map.nProjection == 1 ? EProjection::Azimuthal : EProjection::Rectangular;
    }

    // Registers the frame once its window exists (nullptr removes it before
    // the window goes). Process-wide: every COptions posts to it.
    static void SetFrameTarget(IMessageTarget* pFrame);
    static IMessageTarget* GetFrameTarget();

    // The range on the key row of strKey ("m_standard.nZoom"); nullptr for a
    // key without one. Range() is for keys known to have one.
    static const SOptionRange* FindRange(std::string_view strKey);
    static const SOptionRange& Range(std::string_view strKey);
    // Every key that has a range, in the order of the key table.
    static std::span<const std::pair<std::string_view, SOptionRange>> GetRanges();

    // The default home point (the Airy transit circle at Greenwich).
    static constexpr double kDefaultHomeLatDeg = 51.477806;
    static constexpr double kDefaultHomeLonDeg = -0.001472;
    static constexpr const char* kDefaultHomeLocator = "IO91xl";
    static constexpr const char* kDefaultHomeLocation = "Greenwich, London";

    // ---- members, in declaration order ----
    int m_nChanges = 0; // change counter; not saved
    int m_nLayout = -1; // layout saved by the change protocol; not saved
    bool m_bDisableScreensaver = false;
    bool m_bDisableSleep = false;
    bool m_bFullScreen = false; // mirror of the frame's full-screen flag; not saved
    bool m_bMetric = false;
    bool m_bAlwaysOnTop = false;
    int m_nShadowAlpha = 0;
    std::uint32_t m_nDDEFormat = 0;
    std::uint32_t m_nDDETrack = 0;
    int m_nVisualStyle = 0;

    struct {
        bool bNorth = false;
        bool bSouth = false;
        bool bLegend = false;
        int nLevel = 0;
    } m_aurora;

    struct {
        std::string strTitle1;
        std::string strTitle2;
        std::string strTitle3;
        std::string strTitle4;
        std::string strTitle5;
    } m_layout;

    struct {
        bool bEnable = false;
        struct {
            bool bEnable = false;
            bool bBearing = false;
            bool bDistance = false;
            bool bSunrise = false;
            bool bTime = false;
            int nFontSize = 0; // 1 small, larger upwards (range on the key row)
        } overlay;
        struct {
            bool bEnable = false;
            COLORREF colText = 0;
            COLORREF colBack = 0;
            int nFooter = 0;
            int nWidth = 0;
        } side;
    } m_stations;

    struct {
        bool bFullscreen = false;
    } m_startup;

    CMapPoint m_home;
    CMapPoint m_centre;
    CMapPoint m_greatCircle;

    struct {
        double dLat = 0.0;
        double dLon = 0.0;
    } m_scroll;

    struct {
        double dLat = 0.0;
        double dLon = 0.0;
    } m_drag; // not saved

    struct {
        int nDefault = 0;
        int nProjection = 0; // 0 equirectangular, 1 azimuthal equidistant
        bool bCustom = false;
        std::string strFilename;
        COLORREF colBack = 0;
        COLORREF colText = 0;
        bool bBackSolid = false;
        int nAlphaBack = 0;
    } m_map;

    struct {
        int nZoom = 0;
        int nZoomIndex = 0;
    } m_gc;

    struct {
        bool bEnable = false;
        struct {
            bool bTextBox = false;
            bool bShortPath = false;
            bool bLongPath = false;
        } show;
        struct {
            bool bShortPath = false;
        } dist;
    } m_mouse;

    struct {
        bool bEnable = false;
        int nGeomag0 = 0;
        int nZoom = 0; // percent (range on the key row)
    } m_space;

    struct {
        int nShade = 0;
    } m_maidenhead;

    struct {
        std::vector<std::string> astrDGD;
        std::vector<std::string> astrDSD;
        std::vector<std::string> astrWWV;
    } m_noaa;

    struct {
        bool bAurora = false;
        bool bBorders = false;
        bool bClock = false;
        bool bGreyline = false;
        bool bGreylines = false;
        bool bLocator = false;
        bool bMaidenhead = false;
        bool bMoon = false;
        bool bNightLights = false;
        bool bSatellites = false;
        bool bSubLunar = false;
        bool bSubSolar = false;
        bool bSunrise = false;
        bool bTimezones = false;
        bool bCQZones = false;
        bool bITUZones = false;
        bool bPrefixes = false;
        CMapCentre centreLong; // stored as "m_standard.nCentreLong"
        int nClockZoom = 0;
        int nPrefixZoom = 0;
        int nZoom = 0;
        int nZoomIndex = 0;
        bool bPrefixOutline = false;
    } m_standard;

    struct {
        struct {
            std::string strName;
            bool bBold = false;
            bool bDefault = false;
            bool bMask = false;
        } font;
    } m_clock;

    struct {
        bool bDate = false;
        bool bDual = false;
        bool bUTC = false;
        bool bNoSeconds = false;
    } m_time;

    struct {
        bool bEnable = false;
        std::string strName;
        TIME_ZONE_INFORMATION tzi;
    } m_timezone;

    struct {
        bool bConnect = false;
        int n3dB = 0;
        std::string strPort;
        std::string strSpeed;
        std::string strProtocol;
    } m_rotator;

    struct {
        int nZoom = 0;
        int nPosition = 0;
        bool bFootprint = false;
        bool bNorthern = false;
    } m_moon;

    struct {
        int nPosition = 0;
        int nWidth = 0; // 1 thin, 2 normal, 3 wide
        bool bShowTrack = false;
    } m_locator;

    struct {
        int nZoom = 0;
        int nPosition = 0;
    } m_sunrise;

    struct {
        bool bEnable = false;
        bool bClock3D = false;
    } m_shadow;

    struct {
        struct {
            int nNoradID = 0;
            int nPasses = 0; // range on the key row
        } main;
        struct {
            std::string strXML;                 // stored; the three arrays are rebuilt from it
            std::vector<unsigned> anCheck;      // not saved
            std::vector<std::string> astrName;  // not saved
            std::vector<std::string> astrNorad; // not saved
        } other;
        struct {
            bool bIcon = false;
            bool bSkew = false;
            bool bStatus = false;
            bool bTitle = false;
            bool bTrack = false;
        } show;
        struct {
            bool bLight = false;
            bool bOutline = false;
        } vis;
        struct {
            bool bActive = false;
            bool bAmateur = false;
            bool bWeather = false;
            bool bOther = false;
            std::string strOtherURL;
        } data;
    } m_satellite;

    struct {
        bool bZoom = false;
        int nSize = 0; // 0 small, 1 medium, 2 large
    } m_timezones;

    struct {
        bool bEnable = false;
        int nPosition = 0;
        int nScaling = 0;
        int nOpacity = 0;
        std::string strFilename;
    } m_logo;

    struct {
        bool bEnable = false;
        int nPosition = 0;
        int nSpeed = 0;
        std::string strStatus;
    } m_scrollText;

    struct {
        bool bAutoHide = false;
        int nHideSeconds = 0;
    } m_ribbonBar;

    struct {
        bool bEnable = false;
        bool bHideFT8 = false;
        bool bLight = false;
        bool bStatus = false;
        int nMaxAge = 0; // seconds
        int nMaxSpots = 0;
    } m_dxSpots;

private:
    void BringIntoRange();
};
