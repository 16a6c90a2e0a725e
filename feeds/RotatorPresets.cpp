/*
 * Reads and writes the preset list as "Defn" elements under a "RotatorPresets" root, alongside
 * helpers for locator normalising, the bearing from home to a locator, and the two sorts. Load
 * appends one preset per element, wrapping its bearing into 0..359 and logging any value it had to
 * change; Save rebuilds the whole document from the list.
 */
#include "feeds/RotatorPresets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include <pugixml.hpp>

#include "astro/Locator.h"
#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/MyString.h"
#include "core/OptionsXml.h"
#include "core/XmlHeader.h"

using namespace OptionsXml;

namespace {

// Passed to the shared XML helpers and used as the prefix of the bearing log line.
constexpr const char* kWhat = "CRotatorPresetList";

} // namespace

std::filesystem::path CRotatorPresetList::GetDefaultPath()
{
    return CAppFolders::GetDataFolder() / "RotatorPresets.xml";
}

bool CRotatorPresetList::Load(const std::filesystem::path& path)
{
    pugi::xml_document doc;
    // Any outcome other than a loaded document returns false with the list untouched.
    if (LoadDocument(path, doc, kWhat) != ELoad::Loaded) return false;
    pugi::xml_node root = doc.child("RotatorPresets");
    if (!root) {
        RejectDocument(path, kWhat, "no \"RotatorPresets\" element");
        return false;
    }
    for (pugi::xml_node defn = root.child("Defn"); defn; defn = defn.next_sibling("Defn")) {
        CRotatorPreset preset;
        preset.m_bTypeBearing = ReadBool(defn.attribute("TypeBearing").value());
        preset.m_bTitleDefault = ReadBool(defn.attribute("TitleDefault").value());
        preset.m_bShow = ReadBool(defn.attribute("Show").value());
        preset.m_strLocator = defn.attribute("Locator").value();
        preset.m_strTitle = defn.attribute("Title").value();
        // A missing or unreadable attribute reads as 0; clamping to the int range first keeps the
        // cast defined. Wrapping: -90 gives 270, 725 gives 5.
        const long long nBearing = std::clamp<long long>(defn.attribute("Bearing").as_llong(0), INT_MIN, INT_MAX);
        preset.m_nBearing = static_cast<int>(((nBearing % 360) + 360) % 360);
        // Logged only when wrapping changed the value read.
        if (preset.m_nBearing != nBearing)
            AppLog("%s: preset \"%s\" bearing %lld taken as %d", kWhat, preset.m_strTitle.c_str(), nBearing,
                   preset.m_nBearing);
        m_aPresets.push_back(std::move(preset));
    }
    return true;
}

bool CRotatorPresetList::Save(const std::filesystem::path& path) const
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("RotatorPresets");
    root.append_attribute("Description").set_value("Rotator presets");
    root.append_attribute("Created").set_value(FormatCreated(std::time(nullptr)).c_str());
    for (const CRotatorPreset& preset : m_aPresets) {
        pugi::xml_node defn = root.append_child("Defn");
        // Booleans are written as 1 or 0.
        defn.append_attribute("TypeBearing").set_value(preset.m_bTypeBearing ? 1 : 0);
        defn.append_attribute("TitleDefault").set_value(preset.m_bTitleDefault ? 1 : 0);
        defn.append_attribute("Show").set_value(preset.m_bShow ? 1 : 0);
        defn.append_attribute("Locator").set_value(preset.m_strLocator.c_str());
        defn.append_attribute("Title").set_value(preset.m_strTitle.c_str());
        defn.append_attribute("Bearing").set_value(preset.m_nBearing);
    }
    return WriteText(path, ToText(doc), kWhat);
}

std::string NormalisePresetLocator(std::string_view strLocator)
{
    // Only the first six characters survive and non-letters pass unchanged: "jo01ABcd" becomes
    // "JO01ab".
    std::string str(strLocator.substr(0, 6));
    for (std::size_t i = 0; i < str.size(); ++i) {
        const char c = str[i];
        if (i < 4 && c >= 'a' && c <= 'z')
            str[i] = static_cast<char>(c - 'a' + 'A');
        else if (i >= 4 && c >= 'A' && c <= 'Z')
            str[i] = static_cast<char>(c - 'A' + 'a');
    }
    return str;
}

int PresetBearingFromLocator(double dHomeLatDeg, double dHomeLonDeg, std::string_view strLocator)
{
    // -1 lies outside every bearing the rounding can give, so callers can tell an invalid locator
    // apart.
    if (!IsValidLocator(strLocator)) return -1;
    double dLat = 0.0, dLon = 0.0;
    LocatorToLatLon(strLocator, &dLat, &dLon);
    // Not wrapped after rounding: 359.6 becomes 360.
    return static_cast<int>(std::round(GreatCircle({dHomeLatDeg, dHomeLonDeg}, {dLat, dLon}).dBearingDeg));
}

void SortPresetsByTitle(std::vector<CRotatorPreset>& aPresets)
{
    // A stable sort, so titles that differ only in case keep their current order.
    std::stable_sort(aPresets.begin(), aPresets.end(), [](const CRotatorPreset& a, const CRotatorPreset& b) {
        return CMyStringArray::CompareNoCase(a.m_strTitle, b.m_strTitle) < 0;
    });
}

void SortPresetsByBearing(std::vector<CRotatorPreset>& aPresets)
{
    std::stable_sort(aPresets.begin(), aPresets.end(),
                     [](const CRotatorPreset& a, const CRotatorPreset& b) { return a.m_nBearing < b.m_nBearing; });
}
