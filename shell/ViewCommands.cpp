/*
 * Holds the view commands as one table built on first use. Each entry pairs a command id with an
 * action, an option accessor, a map flag, an after-step and rules for enabling and checking.
 * CViewCommands answers the frame's questions from this table (enabled, checked, unavailable, why
 * disabled) by running the rules against the host's options. Execute changes the options, marks
 * them modified, runs the after-step and raises the map flag, in that order. WhyOptionsRuleFails
 * finds the smallest set of known settings that would make an enable rule hold.
 */
#include "shell/ViewCommands.h"

#include <algorithm>

#include "core/AppLog.h"
#include "core/Options.h"
#include "shell/MapImageChoice.h"
#include "shell/RibbonTable.h"

// Returned by GetUnavailableText for every unavailable command except day maps.
const char* const g_pszNotAvailable = "Not available in this version";

// Projection 0 is the rectangular map, as kRuleSettings' texts show; 1 is the great-circle map.
bool SViewRuleContext::Flat() const
{
    return o.m_map.nProjection == 0;
}

namespace {

// An option member as an accessor: OPTION(m_standard.bClock).
#define OPTION(member) (+[](COptions& opt) -> decltype(auto) { return (opt.member); })
// An update rule over the options `o` and the host; `FLAT` is the flat map.
#define RULE(expr)                                                                                                     \
    (+[](const SViewRuleContext& c) -> bool {                                                                          \
        const COptions& o = c.o;                                                                                       \
        (void)o;                                                                                                       \
        return (expr);                                                                                                 \
    })
// Usable only inside RULE, where the context is named c.
#define FLAT c.Flat()
// A slider's option with its key, whose row in the options holds the range.
#define RANGED(member) OPTION(member), #member

// Short names for the map flags so the table rows fit.
constexpr EMapFlag R = EMapFlag::Recalc;
constexpr EMapFlag D = EMapFlag::Redraw;
constexpr EMapFlag L = EMapFlag::Reload;
constexpr EMapFlag NoFlag = EMapFlag::None;

// A toggle takes a bool member only.
SViewCommand Toggle(int nId, const char* pszName, bool& (*option)(COptions&), EMapFlag eFlag, ViewRule pfnEnable,
                    ViewRule pfnCheck, EViewAfter eAfter = EViewAfter::None, bool& (*clear)(COptions&) = nullptr)
{
    // The rule pointers may be null: no enable rule means always enabled, and no check rule means
    // not a check item. The clear option is set false before the toggle flips, so pairs like UTC
    // and Dual exclude each other.
    SViewCommand c;
    c.nId = nId;
    c.pszName = pszName;
    c.eAction = EViewAction::Toggle;
    c.option = option;
    c.clear = clear;
    c.eFlag = eFlag;
    c.eAfter = eAfter;
    c.pfnEnable = pfnEnable;
    c.pfnCheck = pfnCheck;
    return c;
}

SViewCommand Set(int nId, const char* pszName, COptionRef option, int nValue, EMapFlag eFlag, ViewRule pfnEnable,
                 ViewRule pfnCheck)
{
    // The option may be a bool or an int accessor; Assign writes nValue as true/false to a bool.
    SViewCommand c;
    c.nId = nId;
    c.pszName = pszName;
    c.eAction = EViewAction::Set;
    c.option = option;
    c.nValue = nValue;
    c.eFlag = eFlag;
    c.pfnEnable = pfnEnable;
    c.pfnCheck = pfnCheck;
    return c;
}

SViewCommand Slider(int nId, const char* pszName, COptionRef option, const char* pszKey, EMapFlag eFlag,
                    ViewRule pfnEnable, EViewAfter eAfter = EViewAfter::None)
{
    // No check rule: a slider is not a check item. pszKey selects the options row that maps
    // between slider position and value.
    SViewCommand c;
    c.nId = nId;
    c.pszName = pszName;
    c.eAction = EViewAction::Slider;
    c.option = option;
    c.pszKey = pszKey;
    c.eFlag = eFlag;
    c.eAfter = eAfter;
    c.pfnEnable = pfnEnable;
    return c;
}

SViewCommand Centre(int nId, const char* pszName, ViewRule pfnEnable, ViewRule pfnCheck)
{
    // Every Centre entry raises Recalc, and its id must be a case in CentreForCommand, which
    // Execute dereferences without a test.
    SViewCommand c;
    c.nId = nId;
    c.pszName = pszName;
    c.eAction = EViewAction::Centre;
    c.eFlag = R;
    c.pfnEnable = pfnEnable;
    c.pfnCheck = pfnCheck;
    return c;
}

SViewCommand Other(EViewAction eAction, int nId, const char* pszName, ViewRule pfnEnable = nullptr,
                   ViewRule pfnCheck = nullptr)
{
    // Leaves the option, flag and after-step at their defaults, so Execute's early-return actions
    // and day maps build on this.
    SViewCommand c;
    c.nId = nId;
    c.pszName = pszName;
    c.eAction = eAction;
    c.pfnEnable = pfnEnable;
    c.pfnCheck = pfnCheck;
    return c;
}

// A web page; bErrorBox shows a failure to open it.
SViewCommand Link(int nId, const char* pszName, const char* pszUrl, bool bErrorBox = false)
{
    // nValue is reused as the error-box flag; Execute passes nValue != 0 to OpenLink.
    SViewCommand c = Other(EViewAction::Link, nId, pszName);
    c.pszUrl = pszUrl;
    c.nValue = bErrorBox ? 1 : 0;
    return c;
}

// Joined to the file names below by adjacent string literals.
#define NOAA_TEXT "https://services.swpc.noaa.gov/text/"

std::vector<SViewCommand> BuildTable()
{
    using A = EViewAction;
    using After = EViewAfter;
    // Lookup by id takes the first match, so each id must appear once. Pairs of Set entries on one
    // bool option (night/shadow, northern/southern) write 1 and 0. The seconds toggle's check rule
    // is negated, and slider rows carry no check rule.
    std::vector<SViewCommand> t = {
        // Home location, centre and projection sliders.
        Set(319, "ID_HOME_BLACK", OPTION(m_home.nHomeMarker), 0, L, nullptr, RULE(o.m_home.nHomeMarker == 0)),
        Set(320, "ID_HOME_WHITE", OPTION(m_home.nHomeMarker), 1, L, nullptr, RULE(o.m_home.nHomeMarker == 1)),
        Set(326, "ID_HOME_TINY", OPTION(m_home.nHomeMarker), 2, L, nullptr, RULE(o.m_home.nHomeMarker == 2)),
        Set(321, "ID_HOME_ICON", OPTION(m_home.nHomeMarker), 3, L, nullptr, RULE(o.m_home.nHomeMarker == 3)),
        Set(324, "ID_HOME_MEDIUM", OPTION(m_home.nHomeMarker), 4, L, nullptr, RULE(o.m_home.nHomeMarker == 4)),
        Set(325, "ID_HOME_LARGE", OPTION(m_home.nHomeMarker), 5, L, nullptr, RULE(o.m_home.nHomeMarker == 5)),
        Other(A::Menu, 323, "ID_HOME_DROPDOWN"),
        Other(A::Handler, 32787, "ID_HOME_LATLON"),
        Other(A::Special, 32874, "ID_HOME_SELECT", nullptr,
              RULE(o.m_centre.dLat == o.m_home.dLat && o.m_centre.dLon == o.m_home.dLon)),
        Centre(32908, "ID_CENTER_HOME", RULE(FLAT),
               RULE(o.m_standard.centreLong == ECentreMode::Point && o.m_scroll.dLon == 0.0)),
        Centre(
            32909, "ID_CENTER_SUN", RULE(FLAT),
            RULE(o.m_standard.centreLong == ECentreMode::SubSolar && o.m_drag.dLon == 0.0 && o.m_scroll.dLon == 0.0)),
        Centre(
            32910, "ID_CENTER_SHADOW", RULE(FLAT),
            RULE(o.m_standard.centreLong == ECentreMode::AntiSolar && o.m_drag.dLon == 0.0 && o.m_scroll.dLon == 0.0)),
        Centre(32967, "ID_CENTER_MOON", RULE(FLAT),
               RULE(o.m_standard.centreLong == ECentreMode::Moon && o.m_drag.dLon == 0.0 && o.m_scroll.dLon == 0.0)),
        Centre(32974, "ID_CENTER_SATELLITE", RULE(o.m_standard.bSatellites),
               RULE(o.m_standard.centreLong == ECentreMode::Satellite)),
        Slider(32872, "ID_SLIDER_ZOOM", RANGED(m_standard.nZoom), R, RULE(FLAT)),
        Slider(32871, "ID_SLIDER_GC", RANGED(m_gc.nZoom), R, RULE(o.m_map.nProjection == 1)),

        // Show panel toggles, clock and greyline.
        Toggle(32780, "ID_SHOW4", OPTION(m_standard.bBorders), R, RULE(FLAT), RULE(o.m_standard.bBorders)),
        Toggle(32777, "ID_SHOW1", OPTION(m_standard.bClock), R, RULE(FLAT), RULE(o.m_standard.bClock)),
        Toggle(32863, "ID_DATE", OPTION(m_time.bDate), D, RULE(FLAT && o.m_standard.bClock), RULE(o.m_time.bDate)),
        Toggle(32792, "ID_UTC", OPTION(m_time.bUTC), D, RULE(FLAT && o.m_standard.bClock), RULE(o.m_time.bUTC),
               After::None, OPTION(m_time.bDual)),
        Toggle(32807, "ID_DUAL", OPTION(m_time.bDual), D, RULE(FLAT && o.m_standard.bClock), RULE(o.m_time.bDual),
               After::None, OPTION(m_time.bUTC)),
        // "Seconds" is ticked while the seconds are shown, i.e. bNoSeconds is off.
        Toggle(411, "ID_TIME_HHMMSS", OPTION(m_time.bNoSeconds), R, nullptr, RULE(!o.m_time.bNoSeconds)),
        Slider(32870, "ID_SLIDER_CLOCK", RANGED(m_standard.nClockZoom), R, RULE(FLAT && o.m_standard.bClock)),
        Other(A::Handler, 32795, "ID_TIME_OFFSET"),
        Other(A::Handler, 327, "ID_TIMEZONE"),
        Toggle(370, "ID_GREYLINE_SHOW", OPTION(m_standard.bGreyline), R, nullptr, RULE(o.m_standard.bGreyline)),
        Set(368, "ID_GREYLINE_NIGHT", OPTION(m_standard.bNightLights), 1, R, RULE(o.m_standard.bGreyline),
            RULE(o.m_standard.bNightLights)),
        Set(369, "ID_GREYLINE_SHADOW", OPTION(m_standard.bNightLights), 0, R, RULE(o.m_standard.bGreyline),
            RULE(!o.m_standard.bNightLights)),
        Toggle(371, "ID_GREYLINE_LINES", OPTION(m_standard.bGreylines), R, RULE(o.m_standard.bGreyline),
               RULE(o.m_standard.bGreylines)),
        Slider(32818, "ID_SLIDER_GREYLINE", RANGED(m_nShadowAlpha), R, RULE(o.m_standard.bGreyline)),
        Toggle(364, "ID_MAIDENHEAD_SHOW", OPTION(m_standard.bMaidenhead), R, RULE(FLAT),
               RULE(FLAT && o.m_standard.bMaidenhead)),
        Slider(365, "ID_MAIDENHEAD_SHADE", RANGED(m_maidenhead.nShade), R, RULE(FLAT)),
        Toggle(32868, "ID_SUB_SOLAR", OPTION(m_standard.bSubSolar), R, RULE(FLAT), RULE(o.m_standard.bSubSolar)),
        Toggle(32869, "ID_SUB_LUNAR", OPTION(m_standard.bSubLunar), R, RULE(FLAT), RULE(o.m_standard.bSubLunar)),
        Toggle(32808, "ID_START_FULLSCREEN", OPTION(m_startup.bFullscreen), NoFlag, nullptr,
               RULE(o.m_startup.bFullscreen)),

        // Locator, moon, prefixes, sunrise/sunset panel.
        Toggle(32970, "ID_SHOW_LOCATOR", OPTION(m_standard.bLocator), R, RULE(FLAT), RULE(o.m_standard.bLocator)),
        Set(32971, "ID_LOCATOR_TOP_LEFT", OPTION(m_locator.nPosition), 0, R, RULE(FLAT && o.m_standard.bLocator),
            RULE(o.m_locator.nPosition == 0)),
        Set(32972, "ID_LOCATOR_TOP_RIGHT", OPTION(m_locator.nPosition), 2, R, RULE(FLAT && o.m_standard.bLocator),
            RULE(o.m_locator.nPosition == 2)),
        Toggle(32975, "ID_LOCATOR_SHOW_TRACK", OPTION(m_locator.bShowTrack), R, RULE(FLAT && o.m_standard.bLocator),
               RULE(o.m_locator.bShowTrack)),
        Set(32976, "ID_LOCATOR_WIDTH_1", OPTION(m_locator.nWidth), 1, R,
            RULE(FLAT && o.m_standard.bLocator && o.m_locator.bShowTrack), RULE(o.m_locator.nWidth == 1)),
        Set(32977, "ID_LOCATOR_WIDTH_2", OPTION(m_locator.nWidth), 2, R,
            RULE(FLAT && o.m_standard.bLocator && o.m_locator.bShowTrack), RULE(o.m_locator.nWidth == 2)),
        Set(32978, "ID_LOCATOR_WIDTH_3", OPTION(m_locator.nWidth), 3, R,
            RULE(FLAT && o.m_standard.bLocator && o.m_locator.bShowTrack), RULE(o.m_locator.nWidth == 3)),
        Other(A::Menu, 391, "ID_MOON_BUTTON", RULE(FLAT), RULE(o.m_standard.bMoon || o.m_moon.bFootprint)),
        Toggle(32960, "ID_SHOW_MOON", OPTION(m_standard.bMoon), R, RULE(FLAT), RULE(o.m_standard.bMoon)),
        Toggle(32963, "ID_MOON_FOOTPRINT", OPTION(m_moon.bFootprint), R, RULE(FLAT), RULE(o.m_moon.bFootprint)),
        Set(32961, "ID_MOON_TOP_LEFT", OPTION(m_moon.nPosition), 0, R, RULE(FLAT && o.m_standard.bMoon),
            RULE(o.m_moon.nPosition == 0)),
        Set(32962, "ID_MOON_TOP_RIGHT", OPTION(m_moon.nPosition), 2, R, RULE(FLAT && o.m_standard.bMoon),
            RULE(o.m_moon.nPosition == 2)),
        Set(392, "ID_MOON_NORTHERN", OPTION(m_moon.bNorthern), 1, R, RULE(FLAT && o.m_standard.bMoon),
            RULE(o.m_moon.bNorthern)),
        Set(393, "ID_MOON_SOUTHERN", OPTION(m_moon.bNorthern), 0, R, RULE(FLAT && o.m_standard.bMoon),
            RULE(!o.m_moon.bNorthern)),
        Slider(390, "ID_SLIDER_MOON", RANGED(m_moon.nZoom), R, RULE(FLAT && o.m_standard.bMoon)),
        Toggle(32916, "ID_PREFIXES_SHOW", OPTION(m_standard.bPrefixes), R, RULE(FLAT), RULE(o.m_standard.bPrefixes)),
        Toggle(395, "ID_PREFIX_OUTLINE", OPTION(m_standard.bPrefixOutline), R, RULE(FLAT),
               RULE(o.m_standard.bPrefixOutline)),
        Slider(32820, "ID_SLIDER_PREFIX", RANGED(m_standard.nPrefixZoom), R, RULE(FLAT && o.m_standard.bPrefixes)),
        Other(A::Handler, 32918, "ID_PREFIXES_BROWSE", RULE(o.m_standard.bPrefixes)),
        Toggle(32778, "ID_SHOW2", OPTION(m_standard.bSunrise), R, RULE(FLAT), RULE(o.m_standard.bSunrise)),
        Set(377, "ID_SUNRISE_TOP_CENTER", OPTION(m_sunrise.nPosition), 1, R, RULE(FLAT),
            RULE(o.m_sunrise.nPosition == 1)),
        Set(378, "ID_SUNRISE_BTM_RIGHT", OPTION(m_sunrise.nPosition), 5, R, RULE(FLAT),
            RULE(o.m_sunrise.nPosition == 5)),
        Slider(376, "ID_SLIDER_SUNRISE", RANGED(m_sunrise.nZoom), R, nullptr),

        // Stations overlay and tiles.
        Toggle(32794, "ID_SHOW5", OPTION(m_stations.bEnable), R, RULE(FLAT), RULE(FLAT && o.m_stations.bEnable),
               After::Layout),
        Toggle(362, "ID_STATION_BEARING", OPTION(m_stations.overlay.bBearing), R, RULE(FLAT && o.m_stations.bEnable),
               RULE(FLAT && o.m_stations.bEnable && o.m_stations.overlay.bBearing)),
        Toggle(363, "ID_STATION_DISTANCE", OPTION(m_stations.overlay.bDistance), R, RULE(FLAT && o.m_stations.bEnable),
               RULE(FLAT && o.m_stations.bEnable && o.m_stations.overlay.bDistance)),
        Toggle(361, "ID_STATION_SUNRISE", OPTION(m_stations.overlay.bSunrise), R, RULE(FLAT && o.m_stations.bEnable),
               RULE(FLAT && o.m_stations.bEnable && o.m_stations.overlay.bSunrise)),
        Toggle(32902, "ID_STATION_TIME", OPTION(m_stations.overlay.bTime), R, RULE(FLAT && o.m_stations.bEnable),
               RULE(FLAT && o.m_stations.bEnable && o.m_stations.overlay.bTime)),
        Other(A::Menu, 32799, "ID_FONT_SIZE"),
        Set(310, "ID_FONT_SIZE_1", OPTION(m_stations.overlay.nFontSize), 1, R, nullptr,
            RULE(o.m_stations.overlay.nFontSize == 1)),
        Set(311, "ID_FONT_SIZE_2", OPTION(m_stations.overlay.nFontSize), 2, R, nullptr,
            RULE(o.m_stations.overlay.nFontSize == 2)),
        Set(312, "ID_FONT_SIZE_3", OPTION(m_stations.overlay.nFontSize), 3, R, nullptr,
            RULE(o.m_stations.overlay.nFontSize == 3)),
        Set(313, "ID_FONT_SIZE_4", OPTION(m_stations.overlay.nFontSize), 4, R, nullptr,
            RULE(o.m_stations.overlay.nFontSize == 4)),
        Set(314, "ID_FONT_SIZE_5", OPTION(m_stations.overlay.nFontSize), 5, R, nullptr,
            RULE(o.m_stations.overlay.nFontSize == 5)),
        Other(A::Handler, 32793, "ID_STATION_LIST"),
        Other(A::Handler, 422, "ID_STATION_CONFIGURATION"),

        // Zones, cursor information, aurora, space weather.
        Toggle(32779, "ID_SHOW3", OPTION(m_standard.bTimezones), R, RULE(FLAT), RULE(o.m_standard.bTimezones)),
        Set(397, "ID_TIMEZONE_SIZE_0", OPTION(m_timezones.nSize), 0, R, nullptr, RULE(o.m_timezones.nSize == 0)),
        Set(398, "ID_TIMEZONE_SIZE_1", OPTION(m_timezones.nSize), 1, R, nullptr, RULE(o.m_timezones.nSize == 1)),
        Set(399, "ID_TIMEZONE_SIZE_2", OPTION(m_timezones.nSize), 2, R, nullptr, RULE(o.m_timezones.nSize == 2)),
        Toggle(33028, "ID_TIMEZONE_ZOOM", OPTION(m_timezones.bZoom), R, nullptr, RULE(o.m_timezones.bZoom)),
        Toggle(32914, "ID_SHOW_CQ", OPTION(m_standard.bCQZones), R, RULE(FLAT), RULE(o.m_standard.bCQZones),
               After::None, OPTION(m_standard.bITUZones)),
        Toggle(32915, "ID_SHOW_ITU", OPTION(m_standard.bITUZones), R, RULE(FLAT), RULE(o.m_standard.bITUZones),
               After::None, OPTION(m_standard.bCQZones)),
        Toggle(32817, "ID_MOUSE_ENABLE", OPTION(m_mouse.bEnable), NoFlag, nullptr, RULE(o.m_mouse.bEnable)),
        Toggle(32836, "ID_MOUSE_TEXT_BOX", OPTION(m_mouse.show.bTextBox), NoFlag, RULE(o.m_mouse.bEnable),
               RULE(o.m_mouse.show.bTextBox)),
        Toggle(32837, "ID_MOUSE_SHORT_PATH", OPTION(m_mouse.show.bShortPath), NoFlag, RULE(o.m_mouse.bEnable),
               RULE(o.m_mouse.show.bShortPath)),
        Toggle(32845, "ID_MOUSE_LONG_PATH", OPTION(m_mouse.show.bLongPath), NoFlag, RULE(o.m_mouse.bEnable),
               RULE(o.m_mouse.show.bLongPath)),
        Toggle(381, "ID_AURORA_SHOW", OPTION(m_standard.bAurora), R, RULE(FLAT), RULE(o.m_standard.bAurora),
               After::AuroraCycle),
        Toggle(382, "ID_AURORA_NORTH", OPTION(m_aurora.bNorth), R, RULE(o.m_standard.bAurora), RULE(o.m_aurora.bNorth)),
        Toggle(383, "ID_AURORA_SOUTH", OPTION(m_aurora.bSouth), R, RULE(o.m_standard.bAurora), RULE(o.m_aurora.bSouth)),
        Toggle(386, "ID_AURORA_LEGEND", OPTION(m_aurora.bLegend), R, RULE(o.m_standard.bAurora),
               RULE(o.m_aurora.bLegend)),
        Other(A::Special, 385, "ID_AURORA_REFRESH", RULE(o.m_standard.bAurora)),
        Slider(429, "ID_SLIDER_AURORA", RANGED(m_aurora.nLevel), R, RULE(FLAT && o.m_standard.bAurora)),
        Other(A::Handler, 431, "ID_EXPORT_AURORA_EXCEL", RULE(c.host.IsAuroraValid())),
        Slider(354, "ID_SLIDER_SPACE_WX", RANGED(m_space.nZoom), R, RULE(FLAT && o.m_space.bEnable)),
        Toggle(416, "ID_TEXT_SCROLL", OPTION(m_scrollText.bEnable), R, nullptr, RULE(o.m_scrollText.bEnable),
               After::ScrollingText),
        Slider(417, "ID_TEXT_SCROLL_SPEED", RANGED(m_scrollText.nSpeed), NoFlag, nullptr, After::ScrollSpeed),
        Link(329, "ID_SPACE_WX_DGD", NOAA_TEXT "daily-geomagnetic-indices.txt"),
        Link(330, "ID_SPACE_WX_DSD", NOAA_TEXT "daily-solar-indices.txt"),
        Link(331, "ID_SPACE_WX_WWV", NOAA_TEXT "wwv.txt"),
        Link(32928, "ID_SPACE_WX_DST", "https://wdc.kugi.kyoto-u.ac.jp/dst_realtime/presentmonth/index.html", true),

        // Satellites and the tracking server.
        Other(A::Handler, 387, "ID_SATELLITES_SHOW", nullptr, RULE(o.m_standard.bSatellites)),
        Other(A::Handler, 32934, "ID_SATELLITE_LIST", RULE(o.m_standard.bSatellites)),
        Other(A::Handler, 388, "ID_SATELLITE_OTHER_LIST", RULE(o.m_standard.bSatellites)),
        Other(A::Handler, 389, "ID_SAT_DATA_SELECT", RULE(o.m_standard.bSatellites)),
        Toggle(32941, "ID_SATELLITE_SHOW_ICON", OPTION(m_satellite.show.bIcon), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.show.bIcon)),
        Toggle(32947, "ID_SATELLITE_SHOW_TITLE", OPTION(m_satellite.show.bTitle), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.show.bTitle)),
        Toggle(32946, "ID_SATELLITE_SHOW_TRACK", OPTION(m_satellite.show.bTrack), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.show.bTrack)),
        Toggle(32949, "ID_SATELLITE_SHOW_STATUS", OPTION(m_satellite.show.bStatus), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.show.bStatus)),
        Toggle(421, "ID_SATELLITE_SHOW_TILT", OPTION(m_satellite.show.bSkew), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.show.bSkew)),
        Toggle(394, "ID_SATELLITE_VIS_LIGHT", OPTION(m_satellite.vis.bLight), R, RULE(o.m_standard.bSatellites),
               RULE(o.m_satellite.vis.bLight)),
        Set(32942, "ID_SAT_PASSES_1", OPTION(m_satellite.main.nPasses), 1, R, RULE(o.m_standard.bSatellites),
            RULE(o.m_satellite.main.nPasses == 1)),
        Set(32943, "ID_SAT_PASSES_2", OPTION(m_satellite.main.nPasses), 2, R, RULE(o.m_standard.bSatellites),
            RULE(o.m_satellite.main.nPasses == 2)),
        Set(32944, "ID_SAT_PASSES_3", OPTION(m_satellite.main.nPasses), 3, R, RULE(o.m_standard.bSatellites),
            RULE(o.m_satellite.main.nPasses == 3)),
        Set(32945, "ID_SAT_PASSES_4", OPTION(m_satellite.main.nPasses), 4, R, RULE(o.m_standard.bSatellites),
            RULE(o.m_satellite.main.nPasses == 4)),
        Other(A::Handler, 32954, "ID_DDE_SELECT", nullptr, RULE(o.m_nDDEFormat != 0)),

        // Map images: the built-in maps follow below.
        Toggle(32810, "ID_MAP_CUSTOM", OPTION(m_map.bCustom), L, nullptr, RULE(o.m_map.bCustom)),
        Other(A::Special, 32811, "ID_MAP_SELECT"),
        Link(375, "ID_WIKI_COMMON_BROWSE",
             "https://commons.wikimedia.org/wiki/Category:Maps_of_the_world_with_equirectangular_projection"),
        Link(415, "ID_MIM_BROWSE", "https://www.mapsinminutes.com/"),
    };
    // Day maps go after the fixed rows, so a day-map id that repeated a fixed id would be shadowed
    // by it.
    for (const SDayMap& map : GetDayMaps()) {
        // An id of 0 marks a map with no command.
        if (map.nId == 0) continue;
        // No check rule is set; GetCheck tests day maps on its own from bCustom and nDefault.
        SViewCommand c = Other(A::DayMap, map.nId, map.pszName);
        c.option = OPTION(m_map.nDefault);
        c.nValue = map.nValue;
        c.eFlag = L;
        // A null file means the map needs no installed file, as IsAvailable treats it.
        c.pszFile = map.pszFile;
        t.push_back(c);
    }
    return t;
}

#undef OPTION
#undef RULE
#undef FLAT
#undef RANGED

// The bool accessor wins when both are present; when neither is set, nothing is written. Used with
// Toggle's clear accessor and with nValue 0 it writes false.
void Assign(const COptionRef& ref, COptions& o, int nValue)
{
    if (ref.pfnBool)
        ref.pfnBool(o) = nValue != 0;
    else if (ref.pfnInt)
        ref.pfnInt(o) = nValue;
}

} // namespace

// Covers the five Centre table ids and the range of longitude ids; any other id gives nullopt.
std::optional<CMapCentre> CentreForCommand(int nId)
{
    switch (nId) {
    case 32908: // "Home"
        return ECentreMode::Point;
    case 32909: // "Sun"
        return ECentreMode::SubSolar;
    case 32910: // "Shadow"
        return ECentreMode::AntiSolar;
    case 32967: // "Moon"
        return ECentreMode::Moon;
    case 32974: // "Satellite"
        return ECentreMode::Satellite;
    default:
        break;
    }
    // The longitude passed is the id's offset from CentreLongitudeId(0); ids outside the range
    // fall through to nullopt.
    if (nId >= ID_CENTRE_LONGITUDE_FIRST && nId <= ID_CENTRE_LONGITUDE_LAST)
        return CMapCentre::Longitude(nId - CentreLongitudeId(0));
    return std::nullopt;
}

// nullptr for unknown ids and for commands that are not sliders.
const SOptionRange* GetSliderRange(int nId)
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    if (!pCmd || pCmd->eAction != EViewAction::Slider) return nullptr;
    return &COptions::Range(pCmd->pszKey);
}

// Reads the option through its int accessor, so every slider option must be an int, then maps it
// to a position with the range of its key.
std::optional<int> GetSliderPosFromOptions(int nId, COptions& o)
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    if (!pCmd || pCmd->eAction != EViewAction::Slider) return std::nullopt;
    return COptions::Range(pCmd->pszKey).ToSlider(pCmd->option.pfnInt(o));
}

std::span<const SViewCommand> GetViewCommandTable()
{
    // Built once on first call; C++ makes this static's initialisation thread-safe, and the span
    // stays valid for the program's lifetime.
    static const std::vector<SViewCommand> table = BuildTable();
    return table;
}

// A linear search in table order; the first entry with the id wins.
const SViewCommand* FindViewCommand(int nId)
{
    for (const SViewCommand& cmd : GetViewCommandTable())
        if (cmd.nId == nId) return &cmd;
    return nullptr;
}

// In table order, day maps last.
std::vector<int> CViewCommands::GetIds()
{
    std::vector<int> an;
    for (const SViewCommand& cmd : GetViewCommandTable())
        an.push_back(cmd.nId);
    return an;
}

// Handler commands depend on a handler being registered for the id. Day maps depend on their file
// being installed, unless they name none. Every other action is always available.
bool CViewCommands::IsAvailable(const SViewCommand& cmd, const IViewCommandAvailability& availability)
{
    switch (cmd.eAction) {
    case EViewAction::Handler:
        return availability.HasHandler(cmd.nId);
    case EViewAction::DayMap:
        return cmd.pszFile == nullptr || availability.IsMapFileInstalled(cmd.pszFile);
    default:
        return true;
    }
}

namespace {

// The settings that the enable rules ask for, with what a disabled element
// says when its rule wants one of them. Settings of one group exclude each
// other (the projection).
struct SRuleSetting {
    // Tests whether the setting is already made.
    bool (*pfnIsSet)(const COptions&);
    // Makes the setting on a trial copy of the options.
    void (*pfnSet)(COptions&);
    int nGroup; // 0: none
    // The help text shown for this setting.
    const char* pszWhy;
};

// Builds a group-0 row for a bool option: the test reads it and the setter turns it on.
#define SWITCH(member, why)                                                                                            \
    {                                                                                                                  \
        +[](const COptions& o) { return static_cast<bool>(o.member); }, +[](COptions& o) { o.member = true; }, 0, why  \
    }

// Order matters: WhyOptionsRuleFails returns the first single row that helps and keeps the first
// row of each group when it makes several. The two projection rows share group 1, so at most one
// of them is made.
const SRuleSetting kRuleSettings[] = {
    {+[](const COptions& o) { return o.m_map.nProjection == 0; }, +[](COptions& o) { o.m_map.nProjection = 0; }, 1,
     "Only on the rectangular map: choose Home > Rectangular"},
    {+[](const COptions& o) { return o.m_map.nProjection == 1; }, +[](COptions& o) { o.m_map.nProjection = 1; }, 1,
     "Only on the great-circle map: choose Home > Great Circle"},
    SWITCH(m_standard.bSatellites, "Satellites are not shown: turn them on with Satellite > Show"),
    SWITCH(m_standard.bClock, "The clock is not shown: turn it on with Clock > Show"),
    SWITCH(m_standard.bGreyline, "Day and night are not shown: turn them on with Greyline > Show"),
    SWITCH(m_standard.bLocator, "The locator tool is not shown: turn it on with Home > Locator"),
    SWITCH(m_locator.bShowTrack, "The locator's track is not shown: turn it on with Track > Show in the menu of "
                                 "Home > Locator"),
    SWITCH(m_standard.bMoon, "The Moon panel is not shown: turn it on with Moon > Status"),
    SWITCH(m_standard.bPrefixes, "Prefixes are not shown: turn them on with Prefixes > Show"),
    SWITCH(m_stations.bEnable, "The stations are not shown: turn them on with Stations > Stations"),
    SWITCH(m_mouse.bEnable, "Information under the cursor is off: turn it on with Home > Info > Show"),
    SWITCH(m_standard.bAurora, "The aurora is not shown: turn it on with Aurora > Show"),
    SWITCH(m_space.bEnable, "The space-weather panel is not shown: turn it on with Space Weather > Show"),
};

#undef SWITCH

} // namespace

// Returns empty when there is no rule, when the rule already holds, or when no mix of the known
// settings makes it hold, as with rules that ask the host, such as IsAuroraValid.
std::string WhyOptionsRuleFails(const std::function<bool(const COptions&)>& fnRule, const COptions& o)
{
    if (!fnRule || fnRule(o)) return {};
    // Only settings not yet made can explain the failure.
    std::vector<const SRuleSetting*> apUnset;
    for (const SRuleSetting& setting : kRuleSettings)
        if (!setting.pfnIsSet(o)) apUnset.push_back(&setting);
    // Whether the rule holds with these settings made.
    COptions trial = o;
    // Each call starts again from a fresh copy of o, so trials do not add up.
    auto holdsWith = [&](const std::vector<const SRuleSetting*>& apMade) {
        trial = o;
        for (const SRuleSetting* p : apMade)
            p->pfnSet(trial);
        return fnRule(trial);
    };
    // One setting, the usual case; else as many as it takes (one of each
    // group), then those that the rule does without are left out.
    for (const SRuleSetting* p : apUnset)
        if (holdsWith({p})) return p->pszWhy;
    // For example, FLAT && bLocator && bShowTrack on the great-circle map with the locator off: no
    // single setting helps, so all unset rows are made (rectangular, not great-circle, from group
    // 1), the rule holds, and pruning leaves the rectangular, locator and track texts.
    std::vector<const SRuleSetting*> apMade;
    for (const SRuleSetting* p : apUnset)
        if (p->nGroup == 0 ||
            std::none_of(apMade.begin(), apMade.end(), [p](const SRuleSetting* q) { return q->nGroup == p->nGroup; }))
            apMade.push_back(p);
    // Even with every setting made the rule fails, so the settings cannot explain it.
    if (!holdsWith(apMade)) return {};
    // Walks from the last index down, so an erase at i leaves the indexes still to visit in place.
    // Each row is dropped if the rule holds without it, which leaves a set where no single row can
    // be removed.
    for (size_t i = apMade.size(); i-- > 0;) {
        std::vector<const SRuleSetting*> apFewer = apMade;
        apFewer.erase(apFewer.begin() + static_cast<std::ptrdiff_t>(i));
        if (holdsWith(apFewer)) apMade = std::move(apFewer);
    }
    std::string strWhy;
    for (const SRuleSetting* p : apMade)
        strWhy += (strWhy.empty() ? "" : "\n") + std::string(p->pszWhy);
    return strWhy;
}

std::string CViewCommands::GetWhyDisabled(int nId) const
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    // Unavailable commands report through GetUnavailableText, so they give no reason here.
    if (!pCmd || !pCmd->pfnEnable || !IsAvailable(*pCmd, m_host)) return {};
    const ViewRule pfnRule = pCmd->pfnEnable;
    const IViewCommandHost& host = m_host;
    return WhyOptionsRuleFails(
        [pfnRule, &host](const COptions& o) {
            return pfnRule(SViewRuleContext{o, host});
        },
        m_host.GetOptions());
}

bool CViewCommands::IsEnabled(int nId) const
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    if (!pCmd || !IsAvailable(*pCmd, m_host)) return false;
    // A command with no enable rule is enabled whenever it is available.
    return !pCmd->pfnEnable || pCmd->pfnEnable(SViewRuleContext{m_host.GetOptions(), m_host});
}

// nullopt means the entry is not a check item (or the id is unknown); availability is not tested
// here.
std::optional<bool> CViewCommands::GetCheck(int nId) const
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    if (!pCmd) return std::nullopt;
    const COptions& o = m_host.GetOptions();
    // A day map is ticked only while no custom map is used and it is the default map.
    if (pCmd->eAction == EViewAction::DayMap) return !o.m_map.bCustom && o.m_map.nDefault == pCmd->nValue;
    if (!pCmd->pfnCheck) return std::nullopt;
    return pCmd->pfnCheck(SViewRuleContext{o, m_host});
}

std::string CViewCommands::GetUnavailableText(int nId, const IViewCommandAvailability& availability)
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    // Empty for unknown ids and for available commands.
    if (!pCmd || IsAvailable(*pCmd, availability)) return {};
    if (pCmd->eAction == EViewAction::DayMap) {
        const SDayMap* pMap = FindDayMapById(nId);
        // Empty when no day map has this id.
        return pMap ? DayMapMissingText(*pMap) : std::string();
    }
    return g_pszNotAvailable;
}

bool CViewCommands::Execute(int nId)
{
    const SViewCommand* pCmd = FindViewCommand(nId);
    // Runs only what the frame could show as enabled, so a disabled command sent by id does
    // nothing and returns false.
    if (!pCmd || !IsEnabled(nId)) return false;
    const SViewCommand& cmd = *pCmd;
    COptions& o = m_host.GetOptions();
    switch (cmd.eAction) {
    case EViewAction::Toggle:
        if (cmd.clear) Assign(cmd.clear, o, 0);
        // Toggle entries are built with bool accessors only, so pfnBool is always set here.
        cmd.option.pfnBool(o) = !cmd.option.pfnBool(o);
        break;
    case EViewAction::Set:
        Assign(cmd.option, o, cmd.nValue);
        break;
    case EViewAction::Slider:
        // The host gives the slider's current position; the key's range turns it into the option's
        // value.
        Assign(cmd.option, o, COptions::Range(cmd.pszKey).FromSlider(m_host.GetSliderPos(cmd.nId)));
        break;
    case EViewAction::Centre:
        // Scroll and drag longitudes are reset as well, because the check rules of these entries
        // want them at 0.
        o.m_standard.centreLong = *CentreForCommand(cmd.nId);
        o.m_scroll.dLon = 0.0;
        o.m_drag.dLon = 0.0;
        break;
    case EViewAction::DayMap:
        o.m_map.bCustom = false;
        o.m_map.nDefault = cmd.nValue;
        break;
    case EViewAction::Menu:
        // Menu, Link, Handler and Special return here, so none of them marks the options modified,
        // runs an after-step or raises a flag; Special does its own.
        return true;
    case EViewAction::Link:
        m_host.OpenLink(cmd.pszUrl, cmd.nValue != 0);
        return true;
    case EViewAction::Handler:
        m_host.RunHandler(cmd.nId);
        return true;
    case EViewAction::Special:
        RunSpecial(cmd);
        return true;
    }
    // Only the option-changing actions reach this point.
    o.SetModified();
    RunAfter(cmd.eAfter);
    // Raised after the after-step.
    if (cmd.eFlag != EMapFlag::None) m_host.RaiseMapFlag(cmd.eFlag);
    return true;
}

void CViewCommands::RunAfter(EViewAfter eAfter)
{
    const COptions& o = m_host.GetOptions();
    switch (eAfter) {
    case EViewAfter::None:
        break;
    case EViewAfter::Layout:
        m_host.LayoutChildren();
        break;
    case EViewAfter::AuroraCycle:
        // The first toggle, in either direction, starts the cycle.
        if (!m_host.IsAuroraRequested()) m_host.RequestAurora();
        break;
    case EViewAfter::ScrollingText:
        // The text is updated before the layout so the layout sees its new state.
        m_host.UpdateScrollingText();
        m_host.LayoutChildren();
        break;
    case EViewAfter::ScrollSpeed:
        // Reads the speed the slider has just written.
        m_host.SetScrollSpeed(o.m_scrollText.nSpeed);
        break;
    }
}

void CViewCommands::RunSpecial(const SViewCommand& cmd)
{
    COptions& o = m_host.GetOptions();
    switch (cmd.nId) {
    // Clears both latitude and longitude of scroll and drag, which the entry's check rule (centre
    // equals home) relies on.
    case 32874: // "Select": centre on home
        o.m_standard.centreLong = ECentreMode::Point;
        o.m_scroll.dLat = 0.0;
        o.m_scroll.dLon = 0.0;
        o.m_drag.dLat = 0.0;
        o.m_drag.dLon = 0.0;
        o.SetModified();
        o.SetCentreToHome(true);
        m_host.RaiseMapFlag(EMapFlag::Recalc);
        break;
    case 385: // "Refresh": a new request now, and the aurora timer restarted
        // Requests even when one is already pending, unlike the AuroraCycle step.
        m_host.RequestAurora();
        break;
    case 32811: { // "Select...": the custom map file
        std::string strPath;
        // Returns false when no file is chosen; then nothing changes.
        if (!m_host.ChooseMapFile(o.m_map.strFilename, strPath)) break;
        std::string strError;
        if (!ApplyCustomMapFile(o, strPath, &strError)) {
            m_host.ShowError(strError + "\n\nThe map shown stays as it is.", "Custom Map");
            break;
        }
        // Only a successfully applied file reloads the map.
        m_host.RaiseMapFlag(EMapFlag::Reload);
        break;
    }
    default:
        // A Special entry whose id has no case here only logs.
        AppLog("View command %d has no handler", cmd.nId);
        break;
    }
}
