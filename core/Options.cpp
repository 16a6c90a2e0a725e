/*
 * Keeps the program's settings in COptions and stores them as attributes of a Root/Values element,
 * one XML layout file per layout number. VisitKeys is the single list of keys: CKeyWriter walks it
 * to write, CKeyReader walks it to read, and CRangeCollector walks it once to gather the ranges
 * used by sliders and by the reader. LoadFile first resets every member to its default, then reads
 * the keys, decodes the time zone record kept as Base64, rebuilds the other-satellites lists from
 * their stored XML text and last brings the map points into range. SetModified hands saving to the
 * frame set by SetFrameTarget through a posted message, or saves at once when there is no frame or
 * it refuses the message.
 */
#include "core/Options.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <pugixml.hpp>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Base64.h"
#include "core/MyString.h"
#include "core/MessageTarget.h"
#include "core/Numbers.h"
#include "core/OptionsXml.h"
#include "core/RegisteredMessages.h"
#include "core/XmlHeader.h"
#include "core/ZoomSteps.h"

using namespace OptionsXml;

namespace {

// Shared by every COptions object; atomic so that it can be set and read from different threads.
std::atomic<IMessageTarget*> g_pFrameTarget{nullptr};

// The kept text arrays hold the last lines of the space-weather files (a few
// dozen); more than this in a layout file is damage, not data.
constexpr std::size_t kMaxArrayValues = 1000;

// What Load leaves in a member whose key is absent.
enum class EMissing { Zero, Keep };

// The ranges of the key rows: values nMin..nMax; a slider that sets them
// moves in steps of nStep from nOffset, or through a table of steps.
constexpr SOptionRange Between(int nMin, int nMax)
{
    // Only the bounds are set; the step, offset and step table keep what SOptionRange gives fields
    // left out.
    return SOptionRange{nMin, nMax};
}
constexpr SOptionRange Sliding(int nMin, int nMax, int nStep, int nOffset)
{
    // Slider position p maps to nOffset + nStep * p: for Sliding(40, 240, 5, 20), position 20
    // gives 120, and back again (120 - 20) / 5 = 20.
    return SOptionRange{nMin, nMax, nStep, nOffset};
}
SOptionRange Steps(std::span<const int> (*pfnSteps)())
{
    // The table's first entry becomes nMin and its last nMax, so the table must not be empty and
    // is read as ascending; the slider position is then an index into it.
    const std::span<const int> an = pfnSteps();
    return SOptionRange{an.front(), an.back(), 1, 0, pfnSteps};
}
// The corner or edge of a panel: 0 top left .. 5 bottom right.
constexpr SOptionRange kPosition = Between(0, 5);

// The layout file keeps the centre as one number: a longitude -180..180, or
// 9994..9999 for the modes. Stored files rely on these numbers.
constexpr int kCentreStoredFirst = 9994;
// An entry's index plus 9994 is its stored number, Satellite 9994 through SubSolar 9999;
// reordering or inserting entries would change what existing files mean.
constexpr ECentreMode kCentreStored[] = {ECentreMode::Satellite, ECentreMode::Moon,      ECentreMode::Zero,
                                         ECentreMode::Point,     ECentreMode::AntiSolar, ECentreMode::SubSolar};

int EncodeCentre(const CMapCentre& centre)
{
    // A mode is written as its stored number; any other centre is written as its whole-degree
    // longitude.
    for (int i = 0; i < static_cast<int>(std::size(kCentreStored)); ++i)
        if (centre.eMode == kCentreStored[i]) return kCentreStoredFirst + i;
    return centre.nLonDeg;
}

// A number that is neither a longitude nor a mode gives the sub-solar mode.
CMapCentre DecodeCentre(int nStored)
{
    // Longitudes are tested first, so 0, which is also what a missing key reads as, means
    // longitude 0 and not a mode.
    if (nStored >= -180 && nStored <= 180) return CMapCentre::Longitude(nStored);
    const int i = nStored - kCentreStoredFirst;
    // For 9997, i is 3 and the centre becomes ECentreMode::Point.
    if (i >= 0 && i < static_cast<int>(std::size(kCentreStored))) return kCentreStored[i];
    AppLog("COptions: m_standard.nCentreLong %d is no centre, the sub-solar point used", nStored);
    return ECentreMode::SubSolar;
}

// The key table, in the order of writing. One list serves the writer and the
// reader, so the two cannot drift apart. O is COptions or const COptions.
template <class O, class V>
void VisitKeys(O& o, V& v)
{
    // Z: a missing key sets the member to zero or false, then any range clamps it. K: a missing
    // key keeps the value SetDefaults gave before reading. Text and Double rows have no such
    // choice: a missing key gives an empty text or 0.0.
    constexpr EMissing Z = EMissing::Zero;
    constexpr EMissing K = EMissing::Keep;
    v.Bool("m_bAlwaysOnTop", o.m_bAlwaysOnTop, Z);
    v.Bool("m_bDisableScreensaver", o.m_bDisableScreensaver, Z);
    v.Bool("m_bDisableSleep", o.m_bDisableSleep, Z);
    v.Bool("m_bMetric", o.m_bMetric, Z);
    v.Int("m_nShadowAlpha", o.m_nShadowAlpha, Z, Between(0, 25));
    v.Int("m_nVisualStyle", o.m_nVisualStyle, Z);
    v.UInt("m_nDDEFormat", o.m_nDDEFormat, Z);
    v.UInt("m_nDDETrack", o.m_nDDETrack, Z);
    v.Bool("m_aurora.bNorth", o.m_aurora.bNorth, Z);
    v.Bool("m_aurora.bSouth", o.m_aurora.bSouth, Z);
    v.Bool("m_aurora.bLegend", o.m_aurora.bLegend, Z);
    v.Int("m_aurora.nLevel", o.m_aurora.nLevel, Z, Sliding(40, 240, 5, 20));
    v.Bool("m_clock.font.bBold", o.m_clock.font.bBold, Z);
    v.Bool("m_clock.font.bDefault", o.m_clock.font.bDefault, Z);
    v.Bool("m_clock.font.bMask", o.m_clock.font.bMask, Z);
    v.Text("m_clock.font.strName", o.m_clock.font.strName);
    v.Int("m_map.nDefault", o.m_map.nDefault, Z);
    v.Int("m_map.nProjection", o.m_map.nProjection, Z, Between(0, 1)); // 0 rectangular, 1 azimuthal
    v.Bool("m_map.bCustom", o.m_map.bCustom, Z);
    v.Text("m_map.strFilename", o.m_map.strFilename);
    v.Int("m_map.nAlphaBack", o.m_map.nAlphaBack, Z);
    v.UInt("m_map.colBack", o.m_map.colBack, Z);
    v.UInt("m_map.colText", o.m_map.colText, Z);
    v.Bool("m_map.bBackSolid", o.m_map.bBackSolid, Z);
    v.Int("m_maidenhead.nShade", o.m_maidenhead.nShade, Z, Between(0, 100));
    v.Bool("m_mouse.bEnable", o.m_mouse.bEnable, Z);
    v.Bool("m_mouse.dist.bShortPath", o.m_mouse.dist.bShortPath, Z);
    v.Bool("m_mouse.show.bTextBox", o.m_mouse.show.bTextBox, Z);
    v.Bool("m_mouse.show.bShortPath", o.m_mouse.show.bShortPath, Z);
    v.Bool("m_mouse.show.bLongPath", o.m_mouse.show.bLongPath, Z);
    v.Bool("m_rotator.bConnect", o.m_rotator.bConnect, Z);
    v.Int("m_rotator.n3dB", o.m_rotator.n3dB, Z);
    v.Text("m_rotator.strPort", o.m_rotator.strPort);
    v.Text("m_rotator.strSpeed", o.m_rotator.strSpeed);
    v.Text("m_rotator.strProtocol", o.m_rotator.strProtocol);
    v.Bool("m_space.bEnable", o.m_space.bEnable, Z);
    v.Int("m_space.nGeomag0", o.m_space.nGeomag0, Z);
    v.Int("m_space.nZoom", o.m_space.nZoom, Z, Sliding(30, 250, 10, 30));
    v.Bool("m_standard.bAurora", o.m_standard.bAurora, Z);
    v.Bool("m_standard.bBorders", o.m_standard.bBorders, Z);
    v.Bool("m_standard.bClock", o.m_standard.bClock, Z);
    v.Bool("m_standard.bCQZones", o.m_standard.bCQZones, Z);
    v.Bool("m_standard.bPrefixOutline", o.m_standard.bPrefixOutline, Z);
    v.Bool("m_standard.bGreyline", o.m_standard.bGreyline, Z);
    v.Bool("m_standard.bGreylines", o.m_standard.bGreylines, Z);
    v.Bool("m_standard.bITUZones", o.m_standard.bITUZones, Z);
    v.Bool("m_standard.bMaidenhead", o.m_standard.bMaidenhead, Z);
    v.Bool("m_standard.bMoon", o.m_standard.bMoon, Z);
    v.Bool("m_standard.bLocator", o.m_standard.bLocator, Z);
    v.Bool("m_standard.bNightLights", o.m_standard.bNightLights, Z);
    v.Bool("m_standard.bPrefixes", o.m_standard.bPrefixes, Z);
    v.Bool("m_standard.bSatellites", o.m_standard.bSatellites, Z);
    v.Bool("m_standard.bSubLunar", o.m_standard.bSubLunar, Z);
    v.Bool("m_standard.bSubSolar", o.m_standard.bSubSolar, Z);
    v.Bool("m_standard.bSunrise", o.m_standard.bSunrise, Z);
    v.Bool("m_standard.bTimezones", o.m_standard.bTimezones, Z);
    v.Centre("m_standard.nCentreLong", o.m_standard.centreLong);
    v.Int("m_standard.nClockZoom", o.m_standard.nClockZoom, Z, Sliding(100, 300, 10, 50));
    v.Int("m_standard.nPrefixZoom", o.m_standard.nPrefixZoom, Z, Between(0, 100));
    // The stored value is the zoom percent; its slider moves through the step table by index.
    v.Int("m_standard.nZoom", o.m_standard.nZoom, Z, Steps(GetZoomPercentSteps));
    v.Int("m_standard.nZoomIndex", o.m_standard.nZoomIndex, Z);
    v.Text("m_satellite.other.strXML", o.m_satellite.other.strXML);
    v.Bool("m_time.bDate", o.m_time.bDate, Z);
    v.Bool("m_time.bDual", o.m_time.bDual, Z);
    v.Bool("m_time.bUTC", o.m_time.bUTC, Z);
    v.Bool("m_time.bNoSeconds", o.m_time.bNoSeconds, Z);
    v.Bool("m_timezone.bEnable", o.m_timezone.bEnable, Z);
    v.Text("m_timezone.strName", o.m_timezone.strName);
    v.Bool("m_timezones.bZoom", o.m_timezones.bZoom, Z);
    v.Int("m_timezones.nSize", o.m_timezones.nSize, Z);
    v.Int("m_gc.nZoom", o.m_gc.nZoom, Z, Steps(GetRangePercentSteps));
    v.Int("m_gc.nZoomIndex", o.m_gc.nZoomIndex, Z);
    v.Double("m_home.dAlt", o.m_home.dAlt);
    v.Double("m_home.dLat", o.m_home.dLat);
    v.Double("m_home.dLon", o.m_home.dLon);
    v.Int("m_home.nHomeMarker", o.m_home.nHomeMarker, Z);
    v.Text("m_home.strLocator", o.m_home.strLocator);
    v.Text("m_home.strLocation", o.m_home.strLocation);
    v.Text("m_home.strTimezone", o.m_home.strTimezone);
    v.Double("m_centre.dLat", o.m_centre.dLat);
    v.Double("m_centre.dLon", o.m_centre.dLon);
    v.Int("m_centre.nHomeMarker", o.m_centre.nHomeMarker, Z);
    v.Text("m_centre.strLocator", o.m_centre.strLocator);
    v.Text("m_centre.strLocation", o.m_centre.strLocation);
    v.Double("m_greatCircle.dLat", o.m_greatCircle.dLat);
    v.Double("m_greatCircle.dLon", o.m_greatCircle.dLon);
    v.Int("m_greatCircle.nHomeMarker", o.m_greatCircle.nHomeMarker, Z);
    v.Text("m_greatCircle.strLocator", o.m_greatCircle.strLocator);
    v.Text("m_greatCircle.strLocation", o.m_greatCircle.strLocation);
    v.Double("m_scroll.dLat", o.m_scroll.dLat);
    v.Double("m_scroll.dLon", o.m_scroll.dLon);
    // Written as "1" or "0" rather than in the Bool form; the reader takes it back through the
    // same Bool path.
    v.BoolAsInt("m_stations.bEnable", o.m_stations.bEnable, K);
    v.Bool("m_stations.overlay.bEnable", o.m_stations.overlay.bEnable, K);
    v.Bool("m_stations.overlay.bBearing", o.m_stations.overlay.bBearing, K);
    v.Bool("m_stations.overlay.bDistance", o.m_stations.overlay.bDistance, K);
    v.Bool("m_stations.overlay.bSunrise", o.m_stations.overlay.bSunrise, K);
    v.Bool("m_stations.overlay.bTime", o.m_stations.overlay.bTime, K);
    v.Int("m_stations.overlay.nFontSize", o.m_stations.overlay.nFontSize, K, Between(1, 5));
    v.Bool("m_stations.side.bEnable", o.m_stations.side.bEnable, K);
    v.UInt("m_stations.side.colText", o.m_stations.side.colText, K);
    v.UInt("m_stations.side.colBack", o.m_stations.side.colBack, K);
    v.Int("m_stations.side.nFooter", o.m_stations.side.nFooter, K);
    v.Int("m_stations.side.nWidth", o.m_stations.side.nWidth, K, Between(5, 12));
    v.Bool("m_startup.bFullscreen", o.m_startup.bFullscreen, Z);
    // The reader only keeps this text here; it is decoded into m_timezone.tzi after the whole
    // table has been visited.
    v.TimeZone("m_timezone.tzi", o.m_timezone.tzi);
    v.Bool("m_locator.bShowTrack", o.m_locator.bShowTrack, Z);
    v.Int("m_locator.nPosition", o.m_locator.nPosition, Z, kPosition);
    v.Int("m_locator.nWidth", o.m_locator.nWidth, Z);
    v.Int("m_moon.nZoom", o.m_moon.nZoom, Z, Between(0, 100));
    v.Int("m_moon.nPosition", o.m_moon.nPosition, Z, kPosition);
    v.Bool("m_moon.bFootprint", o.m_moon.bFootprint, Z);
    v.Bool("m_moon.bNorthern", o.m_moon.bNorthern, Z);
    v.Int("m_sunrise.nZoom", o.m_sunrise.nZoom, Z, Between(0, 100));
    v.Int("m_sunrise.nPosition", o.m_sunrise.nPosition, Z, kPosition);
    v.Bool("m_shadow.bClock3D", o.m_shadow.bClock3D, Z);
    v.Bool("m_shadow.bEnable", o.m_shadow.bEnable, Z);
    v.Bool("m_satellite.data.bActive", o.m_satellite.data.bActive, Z);
    v.Bool("m_satellite.data.bAmateur", o.m_satellite.data.bAmateur, Z);
    v.Bool("m_satellite.data.bWeather", o.m_satellite.data.bWeather, Z);
    v.Bool("m_satellite.data.bOther", o.m_satellite.data.bOther, Z);
    v.Text("m_satellite.data.strOtherURL", o.m_satellite.data.strOtherURL);
    v.Int("m_satellite.main.nNoradID", o.m_satellite.main.nNoradID, Z);
    v.Int("m_satellite.main.nPasses", o.m_satellite.main.nPasses, Z, Between(1, 4));
    v.Bool("m_satellite.show.bIcon", o.m_satellite.show.bIcon, Z);
    v.Bool("m_satellite.show.bSkew", o.m_satellite.show.bSkew, Z);
    v.Bool("m_satellite.show.bStatus", o.m_satellite.show.bStatus, Z);
    v.Bool("m_satellite.show.bTitle", o.m_satellite.show.bTitle, Z);
    v.Bool("m_satellite.show.bTrack", o.m_satellite.show.bTrack, Z);
    v.Bool("m_satellite.vis.bLight", o.m_satellite.vis.bLight, Z);
    v.Bool("m_satellite.vis.bOutline", o.m_satellite.vis.bOutline, Z);
    v.Bool("m_logo.bEnable", o.m_logo.bEnable, Z);
    v.Int("m_logo.nPosition", o.m_logo.nPosition, Z, kPosition);
    v.Int("m_logo.nScaling", o.m_logo.nScaling, Z, Between(10, 200));
    v.Int("m_logo.nOpacity", o.m_logo.nOpacity, Z, Between(0, 100));
    v.Text("m_logo.strFilename", o.m_logo.strFilename);
    v.Bool("m_scrollText.bEnable", o.m_scrollText.bEnable, Z);
    v.Int("m_scrollText.nPosition", o.m_scrollText.nPosition, Z, kPosition);
    v.Int("m_scrollText.nSpeed", o.m_scrollText.nSpeed, Z, Between(0, 50));
    v.Text("m_scrollText.strStatus", o.m_scrollText.strStatus);
    v.Bool("m_ribbonBar.bAutoHide", o.m_ribbonBar.bAutoHide, Z);
    v.Int("m_ribbonBar.nHideSeconds", o.m_ribbonBar.nHideSeconds, Z);
    v.Text("m_layout.strTitle1", o.m_layout.strTitle1);
    v.Text("m_layout.strTitle2", o.m_layout.strTitle2);
    v.Text("m_layout.strTitle3", o.m_layout.strTitle3);
    v.Text("m_layout.strTitle4", o.m_layout.strTitle4);
    v.Text("m_layout.strTitle5", o.m_layout.strTitle5);
    v.Bool("m_dxSpots.bEnable", o.m_dxSpots.bEnable, Z);
    v.Bool("m_dxSpots.bHideFT8", o.m_dxSpots.bHideFT8, Z);
    v.Bool("m_dxSpots.bLight", o.m_dxSpots.bLight, Z);
    v.Bool("m_dxSpots.bStatus", o.m_dxSpots.bStatus, K);
    v.Int("m_dxSpots.nMaxAge", o.m_dxSpots.nMaxAge, K, Between(300, 86400));
    v.Int("m_dxSpots.nMaxSpots", o.m_dxSpots.nMaxSpots, K, Between(10, 5000));
    // The arrays come last and each takes several attributes; the reader looks them up from the
    // start of Values.
    v.Array("m_noaa.astrDGD", o.m_noaa.astrDGD);
    v.Array("m_noaa.astrDSD", o.m_noaa.astrDSD);
    v.Array("m_noaa.astrWWV", o.m_noaa.astrWWV);
}

std::string EncodeTimeZone(const TIME_ZONE_INFORMATION& tzi)
{
    // The record is a fixed number of little-endian bytes, and the file holds the Base64 text of
    // those bytes.
    auto bytes = TimeZoneToBytes(tzi);
    CBase64 base64;
    return base64.Encode(bytes.data(), static_cast<int>(bytes.size()));
}

// Writes every key as an attribute of "Values".
class CKeyWriter {
public:
    explicit CKeyWriter(pugi::xml_node values) : m_values(values) {}

    // The writer ignores EMissing and ranges: every member is written as it stands.
    void Bool(const char* psz, bool b, EMissing) { Set(psz, BoolText(b)); }
    void BoolAsInt(const char* psz, bool b, EMissing) { Set(psz, b ? "1" : "0"); }
    void Int(const char* psz, int n, EMissing) { Set(psz, std::to_string(n).c_str()); }
    void Int(const char* psz, int n, EMissing e, const SOptionRange&) { Int(psz, n, e); }
    void Centre(const char* psz, const CMapCentre& centre) { Int(psz, EncodeCentre(centre), EMissing::Zero); }
    void UInt(const char* psz, std::uint32_t n, EMissing) { Set(psz, std::to_string(n).c_str()); }
    // Seventeen significant digits, so reading the text back gives the same double.
    void Double(const char* psz, double d) { Set(psz, FormatDouble(d).c_str()); }
    void Text(const char* psz, const std::string& str) { Set(psz, str); }
    void TimeZone(const char* psz, const TIME_ZONE_INFORMATION& tzi) { Set(psz, EncodeTimeZone(tzi).c_str()); }
    // No more values than the reader takes.
    void Array(const char* psz, const std::vector<std::string>& astr)
    {
        // An array becomes name_count plus name_value_0, name_value_1 and so on: two lines in
        // m_noaa.astrDGD give m_noaa.astrDGD_count="2" and two value attributes.
        std::string strKey = psz;
        // Writing at most kMaxArrayValues keeps what is written within what the reader accepts.
        const std::size_t nSize = std::min(astr.size(), kMaxArrayValues);
        if (nSize < astr.size())
            AppLog("COptions: %s holds %zu values; the first %zu are written", psz, astr.size(), nSize);
        Set((strKey + "_count").c_str(), std::to_string(nSize).c_str());
        for (std::size_t i = 0; i < nSize; ++i)
            Set((strKey + "_value_" + std::to_string(i)).c_str(), astr[i]);
    }

private:
    // Each call appends a new attribute; the key table names each key once, so no attribute name
    // repeats in Values.
    void Set(const char* pszName, const char* pszValue) { m_values.append_attribute(pszName).set_value(pszValue); }
    // A text goes in as characters XML allows, so the file stays well-formed.
    void Set(const char* pszName, const std::string& str) { Set(pszName, XmlSafeText(str).c_str()); }
    pugi::xml_node m_values;
};

// Reads every key from "Values" with the moving search position.
class CKeyReader {
public:
    explicit CKeyReader(pugi::xml_node values) : m_cursor(values) {}

    void Bool(const char* psz, bool& b, EMissing e)
    {
        if (auto a = m_cursor.Find(psz))
            b = ReadBool(a.value());
        else if (e == EMissing::Zero)
            b = false;
    }
    void BoolAsInt(const char* psz, bool& b, EMissing e) { Bool(psz, b, e); }
    void Int(const char* psz, int& n, EMissing e)
    {
        if (auto a = m_cursor.Find(psz))
            n = a.as_int();
        else if (e == EMissing::Zero)
            n = 0;
    }
    // A value outside the row's range is brought into it.
    void Int(const char* psz, int& n, EMissing e, const SOptionRange& range)
    {
        // The value is read first, then checked. A missing m_satellite.main.nPasses is set to 0 by
        // EMissing::Zero; 0 lies outside 1..4, so the range's Clamp result replaces it and the
        // change is logged.
        Int(psz, n, e);
        const int nIn = range.Clamp(n);
        if (nIn == n) return;
        AppLog("COptions: %s %d is outside %d..%d, %d used", psz, n, range.nMin, range.nMax, nIn);
        n = nIn;
    }
    void Centre(const char* psz, CMapCentre& centre)
    {
        // A missing key reads as 0, which DecodeCentre takes as longitude 0.
        int n = 0;
        Int(psz, n, EMissing::Zero);
        centre = DecodeCentre(n);
    }
    void UInt(const char* psz, std::uint32_t& n, EMissing e)
    {
        if (auto a = m_cursor.Find(psz))
            n = a.as_uint();
        else if (e == EMissing::Zero)
            n = 0;
    }
    void Double(const char* psz, double& d)
    {
        auto a = m_cursor.Find(psz);
        // A missing key gives 0.0 whatever the row; every double row belongs to a point that
        // BringIntoRange checks for non-finite values after reading.
        d = a ? ParseDoublePrefix(a.value()) : 0.0;
    }
    void Text(const char* psz, std::string& str)
    {
        auto a = m_cursor.Find(psz);
        // A missing text becomes empty, not the default SetDefaults set.
        str = a ? a.value() : "";
    }
    void TimeZone(const char* psz, TIME_ZONE_INFORMATION&)
    {
        // Only the text and the fact that the key was present are kept; decoding waits for
        // DecodeTimeZone.
        if (auto a = m_cursor.Find(psz)) {
            m_bTimeZone = true;
            m_strTimeZone = a.value();
        }
    }
    // The arrays are read after the keys, each by its own lookup.
    void Array(const char* psz, std::vector<std::string>& astr)
    {
        // The array is emptied first, so a missing, zero or negative count leaves it empty.
        astr.clear();
        std::string strKey = psz;
        // A rewound copy of the cursor starts the lookups at the beginning of Values and leaves
        // the main cursor's position as it was.
        CAttributeCursor cursor = m_cursor;
        cursor.Rewind();
        pugi::xml_attribute count = cursor.Find((strKey + "_count").c_str());
        int nCount = count ? count.as_int() : 0;
        if (nCount <= 0) return;
        // The values present bound the array, and so does what the arrays
        // are for (the last lines of a short text file): a hand-edited count
        // cannot make the program allocate more than the file holds.
        std::size_t nSize = std::min<std::size_t>(static_cast<std::size_t>(nCount), cursor.Count());
        if (nSize > kMaxArrayValues) {
            AppLog("COptions: %s holds %d values; the first %zu are read", psz, nCount, kMaxArrayValues);
            nSize = kMaxArrayValues;
        }
        // A listed value that is missing reads as an empty line, so the array always ends with
        // nSize entries.
        astr.resize(nSize);
        for (std::size_t i = 0; i < astr.size(); ++i) {
            pugi::xml_attribute value = cursor.Find((strKey + "_value_" + std::to_string(i)).c_str());
            astr[i] = value ? value.value() : "";
        }
    }

    void DecodeTimeZone(TIME_ZONE_INFORMATION& tzi) const
    {
        // Without the key the record keeps what SetDefaults gave it.
        if (!m_bTimeZone) return;
        // The buffer starts as the bytes of the current record before Decode writes into it, and
        // the record is rebuilt from that buffer.
        auto bytes = TimeZoneToBytes(tzi);
        CBase64 base64;
        base64.Decode(m_strTimeZone, bytes.data(), static_cast<int>(bytes.size()));
        tzi = TimeZoneFromBytes(bytes);
    }

private:
    CAttributeCursor m_cursor;
    bool m_bTimeZone = false;
    std::string m_strTimeZone;
};

// Collects the ranges of the key rows; every other row is passed over.
class CRangeCollector {
public:
    // The views point to the key literals in VisitKeys, which last for the whole program.
    std::vector<std::pair<std::string_view, SOptionRange>> m_aRanges;

    // Only the four-argument Int, a row with a range, is recorded; Int without a range and every
    // other row do nothing.
    void Int(const char* psz, int, EMissing, const SOptionRange& range) { m_aRanges.emplace_back(psz, range); }
    void Int(const char*, int, EMissing) {}
    // clang-format off
    template <class... T> void Bool(T&&...) {}
    template <class... T> void BoolAsInt(T&&...) {}
    template <class... T> void UInt(T&&...) {}
    template <class... T> void Double(T&&...) {}
    template <class... T> void Text(T&&...) {}
    template <class... T> void TimeZone(T&&...) {}
    template <class... T> void Array(T&&...) {}
    template <class... T> void Centre(T&&...) {}
    // clang-format on
};

double FiniteOr0(double d, const char* pszKey)
{
    if (std::isfinite(d)) return d;
    // A NaN or infinite value, such as a damaged file can hold, becomes 0 and is logged with its
    // key.
    AppLog("COptions: %s is not a number, 0 used", pszKey);
    return 0.0;
}

void PointIntoRange(CMapPoint& pt, const char* pszName)
{
    std::string strName = pszName;
    // Latitude is clamped to -90..90 after a non-finite value has become 0.
    pt.dLat = std::clamp(FiniteOr0(pt.dLat, (strName + ".dLat").c_str()), -90.0, 90.0);
    pt.dLon = FiniteOr0(pt.dLon, (strName + ".dLon").c_str());
    // A longitude outside -180..180 is wrapped by std::remainder: 190 gives 190 - 360 = -170, and
    // -200 gives 160.
    if (pt.dLon < -180.0 || pt.dLon > 180.0) pt.dLon = std::remainder(pt.dLon, 360.0);
    // Altitude is only checked for being finite; it has no range.
    pt.dAlt = FiniteOr0(pt.dAlt, (strName + ".dAlt").c_str());
}

} // namespace

// ---- time-zone record ----

std::array<std::uint8_t, kTimeZoneRecordBytes> TimeZoneToBytes(const TIME_ZONE_INFORMATION& tzi)
{
    // The fields are written in a fixed order, each little-endian; TimeZoneFromBytes reads the
    // same order, and together they must fit in kTimeZoneRecordBytes.
    std::array<std::uint8_t, kTimeZoneRecordBytes> bytes{};
    std::size_t n = 0;
    auto put16 = [&](std::uint16_t v) {
        bytes[n++] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[n++] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::int32_t v) {
        // A negative bias keeps its bits: -60 becomes 0xFFFFFFC4, written as C4 FF FF FF.
        auto u = static_cast<std::uint32_t>(v);
        put16(static_cast<std::uint16_t>(u & 0xFFFF));
        put16(static_cast<std::uint16_t>(u >> 16));
    };
    auto putDate = [&](const SYSTEMTIME& st) {
        for (std::uint16_t w :
             {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds})
            put16(w);
    };
    put32(tzi.Bias);
    for (char16_t c : tzi.StandardName)
        put16(static_cast<std::uint16_t>(c));
    putDate(tzi.StandardDate);
    put32(tzi.StandardBias);
    for (char16_t c : tzi.DaylightName)
        put16(static_cast<std::uint16_t>(c));
    putDate(tzi.DaylightDate);
    put32(tzi.DaylightBias);
    return bytes;
}

TIME_ZONE_INFORMATION TimeZoneFromBytes(const std::array<std::uint8_t, kTimeZoneRecordBytes>& bytes)
{
    TIME_ZONE_INFORMATION tzi;
    std::size_t n = 0;
    auto get16 = [&]() {
        // bytes[n + 1] is promoted to int before the shift, so the high byte keeps its value.
        auto v = static_cast<std::uint16_t>(bytes[n] | (bytes[n + 1] << 8));
        n += 2;
        return v;
    };
    auto get32 = [&]() {
        std::uint32_t lo = get16();
        std::uint32_t hi = get16();
        // C4 FF FF FF gives 0xFFFFFFC4, which converts back to -60.
        return static_cast<std::int32_t>(lo | (hi << 16));
    };
    auto getDate = [&](SYSTEMTIME& st) {
        for (std::uint16_t* p :
             {&st.wYear, &st.wMonth, &st.wDayOfWeek, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond, &st.wMilliseconds})
            *p = get16();
    };
    tzi.Bias = get32();
    for (char16_t& c : tzi.StandardName)
        c = static_cast<char16_t>(get16());
    getDate(tzi.StandardDate);
    tzi.StandardBias = get32();
    for (char16_t& c : tzi.DaylightName)
        c = static_cast<char16_t>(get16());
    getDate(tzi.DaylightDate);
    tzi.DaylightBias = get32();
    return tzi;
}

// ---- COptions ----

COptions::COptions()
{
    SetDefaults(true);
}

void COptions::SetDefaults(bool bHome)
{
    m_nChanges = 0;
    m_bDisableScreensaver = true;
    m_bDisableSleep = false;
    m_bFullScreen = false;
    m_bMetric = true;
    m_bAlwaysOnTop = false;
    m_nShadowAlpha = 20;
    m_nDDEFormat = 0;
    m_nDDETrack = 0;
    m_nVisualStyle = 3;

    m_aurora.bNorth = true;
    m_aurora.bSouth = true;
    m_aurora.bLegend = true;
    m_aurora.nLevel = 120;

    m_stations.bEnable = true;
    m_stations.overlay.bEnable = false;
    m_stations.overlay.nFontSize = 4;
    m_stations.side.bEnable = true;
    m_stations.side.colText = 0xFFFFFF;
    m_stations.side.colBack = 0x3F0F29;
    m_stations.side.nFooter = 1;
    m_stations.side.nWidth = 8;

    m_startup.bFullscreen = false;

    m_scroll.dLat = 0.0;
    m_scroll.dLon = 0.0;
    m_drag.dLat = 0.0;
    m_drag.dLon = 0.0;

    m_map.nDefault = 1;
    m_map.nProjection = 0;
    m_map.bCustom = false;
    m_map.strFilename.clear();
    m_map.colBack = 0xF0FBFF;
    m_map.colText = 0x800000;
    m_map.bBackSolid = true;
    m_map.nAlphaBack = 180;

    m_gc.nZoom = 100;
    m_gc.nZoomIndex = 0;

    m_mouse.bEnable = false;
    m_mouse.show.bTextBox = true;
    m_mouse.show.bShortPath = true;
    m_mouse.show.bLongPath = false;
    m_mouse.dist.bShortPath = true;

    m_space.bEnable = true;
    m_space.nGeomag0 = 3;
    m_space.nZoom = 110;

    m_maidenhead.nShade = 20;

    m_standard.bAurora = false;
    m_standard.bBorders = true;
    m_standard.bClock = true;
    m_standard.bGreyline = true;
    m_standard.bGreylines = false;
    m_standard.bLocator = false;
    m_standard.bMaidenhead = false;
    m_standard.bMoon = false;
    m_standard.bNightLights = false;
    m_standard.bSatellites = false;
    m_standard.bSubLunar = false;
    m_standard.bSubSolar = false;
    m_standard.bSunrise = true;
    m_standard.bTimezones = true;
    m_standard.bCQZones = false;
    m_standard.bITUZones = false;
    m_standard.bPrefixes = false;
    m_standard.centreLong = ECentreMode::SubSolar;
    m_standard.nClockZoom = 200;
    m_standard.nPrefixZoom = 50;
    m_standard.nZoom = 100;
    m_standard.nZoomIndex = 0;
    m_standard.bPrefixOutline = false;

    m_clock.font.bBold = true;
    m_clock.font.bDefault = true;
    m_clock.font.bMask = true;

    m_time.bDate = false;
    m_time.bDual = false;
    m_time.bUTC = false;
    m_time.bNoSeconds = false;

    m_timezone.bEnable = false;
    m_timezone.tzi = TIME_ZONE_INFORMATION{};

    m_rotator.bConnect = false;
    m_rotator.n3dB = 30;
    m_rotator.strPort.clear();
    m_rotator.strSpeed = "9600";
    m_rotator.strProtocol = "ERC Mini";

    m_moon.nZoom = 30;
    m_moon.nPosition = 2;
    m_moon.bFootprint = false;
    m_moon.bNorthern = true;

    m_locator.nPosition = 5;
    m_locator.nWidth = 2;
    m_locator.bShowTrack = true;

    m_sunrise.nZoom = 33;
    m_sunrise.nPosition = 5;

    m_shadow.bEnable = false;
    m_shadow.bClock3D = true;

    m_satellite.main.nNoradID = 25544;
    m_satellite.main.nPasses = 1;
    m_satellite.show.bIcon = true;
    m_satellite.show.bSkew = false;
    m_satellite.show.bStatus = true;
    m_satellite.show.bTitle = true;
    m_satellite.show.bTrack = true;
    m_satellite.vis.bLight = false;
    m_satellite.vis.bOutline = false;
    m_satellite.data.bActive = false;
    m_satellite.data.bAmateur = true;
    m_satellite.data.bWeather = false;
    m_satellite.data.bOther = false;
    m_satellite.data.strOtherURL.clear();

    m_timezones.bZoom = true;
    m_timezones.nSize = 1;

    m_logo.bEnable = false;
    m_logo.nPosition = 4;
    m_logo.nScaling = 100;
    m_logo.nOpacity = 75;
    m_logo.strFilename.clear();

    m_scrollText.bEnable = false;
    m_scrollText.nPosition = 5;
    m_scrollText.nSpeed = 10;

    m_ribbonBar.bAutoHide = false;
    m_ribbonBar.nHideSeconds = 5;

    m_dxSpots.bEnable = false;
    m_dxSpots.bHideFT8 = false;
    m_dxSpots.bLight = false;
    m_dxSpots.bStatus = true;
    m_dxSpots.nMaxAge = 3600;
    m_dxSpots.nMaxSpots = 100;

    // With bHome false the home point stays as it is; the great-circle target is reset to home
    // either way.
    if (bHome) {
        m_home.dLat = kDefaultHomeLatDeg;
        m_home.dLon = kDefaultHomeLonDeg;
        m_home.dAlt = 0.0;
        m_home.nHomeMarker = 3;
        m_home.strLocator = kDefaultHomeLocator;
        m_home.strLocation = kDefaultHomeLocation;
        m_home.strTimezone.clear();
    }
    // This copy comes after the home block so the target takes the home just set.
    m_greatCircle = m_home;

    // m_centre's dAlt, nHomeMarker and strTitle are not touched here.
    m_centre.dLat = 0.0;
    m_centre.dLon = 0.0;
    m_centre.strLocator.clear();
    m_centre.strLocation.clear();
}

void COptions::SetFrameTarget(IMessageTarget* pFrame)
{
    // Passing nullptr makes SetModified save at once from then on.
    g_pFrameTarget.store(pFrame);
}

IMessageTarget* COptions::GetFrameTarget()
{
    return g_pFrameTarget.load();
}

void COptions::SetModified()
{
    // Each change is counted; with a frame set, the options message is posted to it, and a
    // successful post returns without saving here.
    ++m_nChanges;
    if (IMessageTarget* pFrame = g_pFrameTarget.load()) {
        CPostedMessage msg;
        msg.nMsg = tvmsg::CMainFrame::nMsgOptions;
        if (pFrame->PostMessage(std::move(msg))) return;
        // A frame that takes no more messages is closing: save at once.
    }
    ++m_nChanges;
    // With no frame, or when the post fails, the file is written now to the layout held in
    // m_nLayout.
    Save(m_nLayout);
}

bool COptions::SaveDeferred(std::string* pstrError)
{
    // Counts the change and writes the file now, passing pstrError on for the reason of a failure.
    ++m_nChanges;
    return Save(m_nLayout, pstrError);
}

std::filesystem::path COptions::GetLayoutPath(int nLayout)
{
    // Layout 3 gives Layout_3.xml in the data folder.
    return CAppFolders::GetDataFolder() / ("Layout_" + std::to_string(nLayout) + ".xml");
}

bool COptions::Save(int nLayout, std::string* pstrError) const
{
    if (nLayout < 0) {
        // An object that belongs to no layout (layout 99's, or one never
        // loaded) has nothing to save through the change protocol.
        AppLog("COptions: not saved, no layout number (%d)", nLayout);
        if (pstrError) *pstrError = "No layout number";
        return false;
    }
    return SaveFile(GetLayoutPath(nLayout), pstrError);
}

bool COptions::Load(int nLayout)
{
    return LoadFile(GetLayoutPath(nLayout));
}

std::string COptions::ToXml(const std::filesystem::path& path) const
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("Description").set_value("Terravane Options");
    // Created holds the time of writing, so two saves of the same settings still differ in this
    // attribute.
    root.append_attribute("Created").set_value(FormatCreated(std::time(nullptr)).c_str());
    CKeyWriter writer(root.append_child("Values"));
    // The attributes appear in the key table's order.
    VisitKeys(*this, writer);
    return ToText(doc);
}

bool COptions::SaveFile(const std::filesystem::path& path, std::string* pstrError) const
{
    return WriteText(path, ToXml(path), "COptions", pstrError);
}

bool COptions::LoadFile(const std::filesystem::path& path)
{
    // Defaults come first, so EMissing::Keep rows and every failure below leave default values,
    // the home point included.
    SetDefaults(true);
    pugi::xml_document doc;
    // Anything but ELoad::Loaded returns false with the object at its defaults.
    if (LoadDocument(path, doc, "COptions") != ELoad::Loaded) return false;
    pugi::xml_node values = doc.child("Root").child("Values");
    if (!values) {
        RejectDocument(path, "COptions", "no Root/Values element");
        return false;
    }
    CKeyReader reader(values);
    VisitKeys(*this, reader);
    // Decoded only after all keys have been read, from the text the reader kept.
    reader.DecodeTimeZone(m_timezone.tzi);
    // The other-satellite lists are rebuilt from the m_satellite.other.strXML text just read.
    OtherSatellitesFromXML();
    // Runs last so that the points read above are checked.
    BringIntoRange();
    return true;
}

// Places a hand-edited or damaged file could hold that the map cannot draw
// with (the numbers with a range are brought into it as they are read).
void COptions::BringIntoRange()
{
    PointIntoRange(m_home, "m_home");
    PointIntoRange(m_centre, "m_centre");
    PointIntoRange(m_greatCircle, "m_greatCircle");
    // m_scroll gets the same treatment as a map point, without an altitude.
    m_scroll.dLat = std::clamp(FiniteOr0(m_scroll.dLat, "m_scroll.dLat"), -90.0, 90.0);
    m_scroll.dLon = FiniteOr0(m_scroll.dLon, "m_scroll.dLon");
    if (m_scroll.dLon < -180.0 || m_scroll.dLon > 180.0) m_scroll.dLon = std::remainder(m_scroll.dLon, 360.0);
}

// ---- ranges ----

int SOptionRange::FromSlider(int nPos) const
{
    // With a step table the position is clamped to a valid index: for a three-entry table,
    // position 5 gives the last entry and -1 the first.
    if (pfnSteps) {
        const std::span<const int> an = pfnSteps();
        return an[static_cast<std::size_t>(std::clamp(nPos, 0, static_cast<int>(an.size()) - 1))];
    }
    // Otherwise the position maps linearly and the result is clamped: for nClockZoom, Sliding(100,
    // 300, 10, 50), position 15 gives 50 + 150 = 200.
    return Clamp(nOffset + nStep * nPos);
}

int SOptionRange::ToSlider(int nValue) const
{
    if (pfnSteps) return FindZoomStep(pfnSteps(), nValue);
    // Integer division rounds toward zero, so a value between steps maps to the lower position:
    // 205 gives (205 - 50) / 10 = 15.
    return (nValue - nOffset) / nStep;
}

std::span<const std::pair<std::string_view, SOptionRange>> COptions::GetRanges()
{
    // Built on first use by walking the key table over a default object; C++ runs the
    // initialisation of this static only once, even across threads.
    static const std::vector<std::pair<std::string_view, SOptionRange>> aRanges = [] {
        const COptions o;
        CRangeCollector collector;
        VisitKeys(o, collector);
        return std::move(collector.m_aRanges);
    }();
    return aRanges;
}

const SOptionRange* COptions::FindRange(std::string_view strKey)
{
    // A linear search; keys match only as written in VisitKeys.
    for (const auto& [strRowKey, range] : GetRanges())
        if (strRowKey == strKey) return &range;
    return nullptr;
}

const SOptionRange& COptions::Range(std::string_view strKey)
{
    if (const SOptionRange* pRange = FindRange(strKey)) return *pRange;
    // A key without a range is a mistake in the program, found by the tests.
    AppLog("COptions: %.*s has no range", static_cast<int>(strKey.size()), strKey.data());
    // The fallback spans the whole int range and has only bounds.
    static const SOptionRange none{INT_MIN, INT_MAX};
    return none;
}

void COptions::SetCentreToHome(bool bResetScroll)
{
    // Only position and names are copied; the title becomes "Home" and the great-circle target
    // follows the new centre.
    m_centre.dLat = m_home.dLat;
    m_centre.dLon = m_home.dLon;
    m_centre.strLocator = m_home.strLocator;
    m_centre.strLocation = m_home.strLocation;
    m_centre.strTitle = "Home";
    m_greatCircle = m_centre;
    if (bResetScroll) {
        m_scroll.dLat = 0.0;
        m_scroll.dLon = 0.0;
    }
}

// ---- the other-satellites list ----

void COptions::OtherSatellitesToXML(const std::vector<unsigned>& anCheck, const std::vector<std::string>& astrName,
                                    const std::vector<std::string>& astrNorad)
{
    // The lists are stored as given and then serialised, so strXML, the form VisitKeys writes,
    // matches them.
    m_satellite.other.anCheck = anCheck;
    m_satellite.other.astrName = astrName;
    m_satellite.other.astrNorad = astrNorad;

    pugi::xml_document doc;
    pugi::xml_node other = doc.append_child("Other");
    other.append_attribute("Description").set_value("Other satellite definitions");
    other.append_attribute("Created").set_value(FormatCreated(std::time(nullptr)).c_str());
    // anCheck sets the number of definitions; a missing name or Norad number at the same index is
    // written as an empty attribute.
    for (std::size_t i = 0; i < anCheck.size(); ++i) {
        pugi::xml_node defn = other.append_child("Defn");
        defn.append_attribute("Check").set_value(BoolText(anCheck[i] != 0));
        defn.append_attribute("Name").set_value(i < astrName.size() ? astrName[i].c_str() : "");
        defn.append_attribute("Norad").set_value(i < astrNorad.size() ? astrNorad[i].c_str() : "");
    }
    std::ostringstream os;
    // Raw output has no indentation and no declaration, so the text stays one line held in
    // m_satellite.other.strXML.
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    m_satellite.other.strXML = os.str();
}

void COptions::OtherSatellitesFromXML()
{
    auto& other = m_satellite.other;
    // The lists are emptied first; an empty or unparsable text leaves them empty.
    other.anCheck.clear();
    other.astrName.clear();
    other.astrNorad.clear();
    if (other.strXML.empty()) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(other.strXML.data(), other.strXML.size(), pugi::parse_default, pugi::encoding_utf8)) return;
    // Each Defn element adds one entry to all three lists, so they stay the same length; a missing
    // attribute reads as empty text.
    for (pugi::xml_node defn = doc.child("Other").child("Defn"); defn; defn = defn.next_sibling("Defn")) {
        other.anCheck.push_back(ReadBool(defn.attribute("Check").value()) ? 1U : 0U);
        other.astrName.push_back(defn.attribute("Name").value());
        other.astrNorad.push_back(defn.attribute("Norad").value());
    }
}
