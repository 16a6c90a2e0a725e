/*
 * Reads and writes the station list as XML. LoadList turns each Defn element of one file into a
 * CStation. Load and LoadWithFallback try the user's file first and then an optional second file.
 * Import loads into a separate list, so a failure leaves this one untouched. SaveUserList copies
 * an existing file with stations to ".bak" before an empty list replaces it, and Save writes every
 * station. Coordinates read from a file are moved into range before they are stored; the sun
 * caches are neither read nor written.
 */
#include "core/Station.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include <pugixml.hpp>

#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/Numbers.h"
#include "core/OptionsXml.h"
#include "core/XmlHeader.h"

using namespace OptionsXml;

namespace {

// Coordinates the map can draw: a station with a damaged coordinate keeps its
// other fields (so the next save loses nothing) and is moved into range.
void CoordinatesIntoRange(CStation& station)
{
    // NaN or infinite values are set to 0 first, because every comparison with NaN is false and
    // the range checks below would let it through.
    if (!std::isfinite(station.m_dLat) || !std::isfinite(station.m_dLon)) {
        AppLog("CStationList: station \"%s\" has no usable position, 0/0 used", station.m_strTitle.c_str());
        if (!std::isfinite(station.m_dLat)) station.m_dLat = 0.0;
        if (!std::isfinite(station.m_dLon)) station.m_dLon = 0.0;
    }
    if (station.m_dLat < -90.0 || station.m_dLat > 90.0) {
        AppLog("CStationList: station \"%s\" latitude %s out of range", station.m_strTitle.c_str(),
               FormatDouble(station.m_dLat).c_str());
        // Latitude is clamped to the nearest pole, so 95 becomes 90 and -100 becomes -90.
        station.m_dLat = std::clamp(station.m_dLat, -90.0, 90.0);
    }
    if (station.m_dLon < -180.0 || station.m_dLon > 180.0) {
        AppLog("CStationList: station \"%s\" longitude %s out of range", station.m_strTitle.c_str(),
               FormatDouble(station.m_dLon).c_str());
        // Longitude is wrapped around the globe rather than clamped: remainder(190, 360) gives
        // -170, so the station stays on the same meridian.
        station.m_dLon = std::remainder(station.m_dLon, 360.0);
    }
}

// Only ASCII letters are folded to lower case; bytes of 0x80 and above compare by value. When one
// title is a prefix of the other, the shorter sorts first, so "ab" comes before "Abc".
int CompareNoCase(const std::string& a, const std::string& b)
{
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = lower(static_cast<unsigned char>(a[i]));
        int cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

std::filesystem::path CStationList::GetUserListPath()
{
    return CAppFolders::GetDataFolder() / "Stations.xml";
}

std::filesystem::path CStationList::GetDefaultListPath()
{
    return CAppFolders::GetProgramFolder() / "DefaultStationList.xml";
}

bool CStationList::Load(const std::filesystem::path& path, bool bFallback)
{
    if (bFallback) return LoadWithFallback(path, GetDefaultListPath());
    return LoadWithFallback(path, {});
}

bool CStationList::LoadWithFallback(const std::filesystem::path& path, const std::filesystem::path& fallback)
{
    // The second file is tried only when the first fails and a fallback was named. Its own failure
    // is ignored and leaves the list empty, which is why this always returns true.
    if (!LoadList(path, true) && !fallback.empty()) LoadList(fallback, false);
    return true;
}

bool CStationList::LoadList(const std::filesystem::path& path, bool bUserFile, std::string* pstrError)
{
    // The list is cleared first, so a failed read leaves it empty rather than holding the previous
    // stations.
    RemoveAll();
    pugi::xml_document doc;
    switch (LoadDocument(path, doc, "CStationList", bUserFile)) {
    case ELoad::Loaded:
        break;
    case ELoad::Missing:
        if (pstrError) *pstrError = "The file does not exist.";
        return false;
    case ELoad::Bad:
        if (pstrError) *pstrError = "The file cannot be read, or it is not valid XML.";
        return false;
    }
    pugi::xml_node first = doc.document_element();
    // A "Root" element with no Defn children is accepted as an empty list. Any other root is
    // accepted only when it has Defn children.
    if (std::strcmp(first.name(), "Root") != 0 && !first.child("Defn")) {
        // Some other XML file under our name, with no station in it: not an
        // empty list, and not to be overwritten with one.
        if (bUserFile)
            RejectDocument(path, "CStationList", "not a station list");
        else
            AppLog("CStationList: %s is not a station list", path.string().c_str());
        if (pstrError) *pstrError = "The file is not a station list.";
        return false;
    }
    // pugixml returns an empty string for a missing attribute, so a Defn without some attribute
    // still yields a station with that field empty.
    for (pugi::xml_node defn = first.child("Defn"); defn; defn = defn.next_sibling("Defn")) {
        CStation station;
        station.m_bEnable = ReadBool(defn.attribute("Enable").value());
        station.m_dLat = ParseDoublePrefix(defn.attribute("Latitude").value());
        station.m_dLon = ParseDoublePrefix(defn.attribute("Longitude").value());
        station.m_strLocation = defn.attribute("Location").value();
        station.m_strSquare = defn.attribute("Square").value();
        station.m_strTags = defn.attribute("Tags").value();
        station.m_strRegistryKey = defn.attribute("RegistryKey").value();
        station.m_strTimezone = defn.attribute("Timezone").value();
        station.m_strTitle = defn.attribute("Title").value();
        CoordinatesIntoRange(station);
        m_aStations.push_back(std::move(station));
    }
    return true;
}

bool CStationList::Import(const std::filesystem::path& path, std::string* pstrError)
{
    CStationList list;
    // bUserFile is false, so a file that is not a station list is only logged and is never handed
    // to RejectDocument.
    if (!list.LoadList(path, false, pstrError)) return false;
    if (list.IsEmpty()) {
        AppLog("CStationList: %s holds no stations", path.string().c_str());
        if (pstrError) *pstrError = "The file holds no stations.";
        return false;
    }
    // The stations are taken only after the file loaded and proved non-empty.
    m_aStations = std::move(list.m_aStations);
    return true;
}

bool CStationList::SaveUserList(const std::filesystem::path& path, std::string* pstrError) const
{
    if (IsEmpty()) {
        CStationList old;
        std::error_code ec;
        // A backup is made only when an existing file loads and holds at least one station. When
        // the copy fails, nothing is saved and the old file stays as it was.
        if (std::filesystem::exists(path, ec) && old.LoadList(path, false) && !old.IsEmpty()) {
            std::filesystem::path backup = path;
            backup += ".bak";
            std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                AppLog("CStationList: the list is empty; %s was not replaced, since it could not be kept as %s: %s",
                       path.string().c_str(), backup.string().c_str(), ec.message().c_str());
                if (pstrError)
                    *pstrError = "The old list could not be kept as " + backup.string() + ": " + ec.message();
                return false;
            }
            AppLog("CStationList: the list is empty; the %zu stations of %s are kept in %s", old.GetSize(),
                   path.string().c_str(), backup.string().c_str());
        }
    }
    return Save(path, pstrError);
}

bool CStationList::Save(const std::filesystem::path& path, std::string* pstrError) const
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("Description").set_value("Terravane Stations");
    // Each save stamps the current time, so two saves of the same stations produce different
    // files.
    root.append_attribute("Created").set_value(FormatCreated(std::time(nullptr)).c_str());
    for (const CStation& station : m_aStations) {
        pugi::xml_node defn = root.append_child("Defn");
        defn.append_attribute("Enable").set_value(BoolText(station.m_bEnable));
        defn.append_attribute("Latitude").set_value(FormatDouble(station.m_dLat).c_str());
        defn.append_attribute("Location").set_value(station.m_strLocation.c_str());
        defn.append_attribute("Longitude").set_value(FormatDouble(station.m_dLon).c_str());
        defn.append_attribute("Square").set_value(station.m_strSquare.c_str());
        defn.append_attribute("RegistryKey").set_value(station.m_strRegistryKey.c_str());
        defn.append_attribute("Tags").set_value(station.m_strTags.c_str());
        defn.append_attribute("Timezone").set_value(station.m_strTimezone.c_str());
        defn.append_attribute("Title").set_value(station.m_strTitle.c_str());
    }
    return WriteText(path, ToText(doc), "CStationList", pstrError);
}

void CStationList::SortByTitle()
{
    // stable_sort keeps stations whose titles differ only in case, or are equal, in their current
    // order.
    std::stable_sort(m_aStations.begin(), m_aStations.end(), [](const CStation& a, const CStation& b) {
        return CompareNoCase(a.m_strTitle, b.m_strTitle) < 0;
    });
}
