/*
 * Keeps one table of link commands, each with a settings key, a default address and an error-box
 * flag, and turns it into the addresses the frame uses. Read walks the table in order, writes back
 * any key the store lacks, blanks each value IsWebLink rejects, and keeps one id/address pair per
 * row. Get and GetUnavailableText look ids up in those pairs, so Read has to run first or every
 * address is empty. The Centre button's label and icon come from a second table, checked in order
 * against the centre's mode.
 */
#include "shell/FrameLinks.h"

#include "core/SettingsStore.h"
#include "shell/UpdateNotice.h"

const std::vector<SFrameLink>& GetFrameLinks()
{
    // Function-local static, built once on first call and shared by every caller; two ids share
    // one key, so they always get the same address.
    static const std::vector<SFrameLink> a = {
        {360, "Link.HomePage", "", false},
        {32806, "Link.HomePage", "", false},
        {405, "Link.MapImages", "", false},
        {32922, "Donate::URL", "", false},
        {32926, "Link.Social", "", true},
        {426, "Link.GridSquares", "https://en.wikipedia.org/wiki/Maidenhead_Locator_System", true},
        {32964, "Link.HeavensAbove", "https://www.heavens-above.com/moon.aspx", false},
        {32965, "Link.TheSkyLive", "https://theskylive.com/moon-info", false},
        {32966, "Link.Novas", "https://aa.usno.navy.mil/software/novas_info", false},
        {32968, "Link.JPLHorizons", "https://ssd.jpl.nasa.gov/horizons/app.html#/", false},
        {32969, "Link.MoonLibration", "https://svs.gsfc.nasa.gov/Gallery/moonphase.html", false},
    };
    return a;
}

void CFrameLinkAddresses::Read(CMySettingsStore& store)
{
    m_aAddresses.clear();
    for (const SFrameLink& link : GetFrameLinks()) {
        std::string strValue = link.pszDefault;
        // When the store reports the key missing, the default held in strValue is written back, so
        // the store afterwards holds every key of the table.
        if (!store.Read(link.pszKey, strValue)) store.WriteRecord(link.pszKey, strValue);
        // Only web addresses reach the desktop.
        if (!IsWebLink(strValue)) strValue.clear();
        m_aAddresses.emplace_back(link.nId, strValue);
    }
}

std::string CFrameLinkAddresses::Get(int nId) const
{
    // Linear search in table order; an id that is not in the table falls through to an empty
    // string.
    for (const auto& [n, str] : m_aAddresses)
        if (n == nId) return str;
    return {};
}

std::string CFrameLinkAddresses::GetUnavailableText(int nId) const
{
    // Text only for an id that is in the table and has no usable address; a link with an address,
    // or an unknown id, gives an empty string.
    for (const SFrameLink& link : GetFrameLinks())
        if (link.nId == nId && Get(nId).empty())
            return std::string("No web address is set: give \"") + link.pszKey +
                   "\" an http or https address in Options.conf";
    return {};
}

namespace {

struct SCentreMode {
    ECentreMode eMode;
    const char* pszLabel;
    const char* pszIcon;
};

constexpr SCentreMode kCentreModes[] = {
    {ECentreMode::Satellite, "Satellite", "devices/network-wireless"},
    {ECentreMode::Moon, "Moon", "status/weather-clear-night"},
    {ECentreMode::Point, "Home", "actions/go-home"},
    {ECentreMode::AntiSolar, "Shadow", "status/weather-few-clouds-night"},
    {ECentreMode::SubSolar, "Sun", "status/weather-clear"},
};

} // namespace

std::string CentreSelectLabel(const CMapCentre& centre)
{
    // The first mode the centre reports wins; when none matches, the label shows the whole degrees
    // of nLonDeg instead.
    for (const SCentreMode& mode : kCentreModes)
        if (centre.Is(mode.eMode)) return mode.pszLabel;
    return "Lon.\xC2\xA0" + std::to_string(centre.nLonDeg) + "\xC2\xB0";
}

const char* CentreSelectIcon(const CMapCentre& centre)
{
    for (const SCentreMode& mode : kCentreModes)
        if (centre.Is(mode.eMode)) return mode.pszIcon;
    return "actions/go-jump";
}
