/*
 * Builds, orders and stores lists of DX-spot topic filters, and the small defaults record that
 * drives generation. The generators create a CDXSpotDefinition for each band, home square or
 * entity combination, validate it, and keep its topic; sorting parses each topic back into a
 * definition so that it can use Compare. Topic lists and defaults are saved as XML attributes with
 * indexed names and read back under the same names. The file also builds the mode list for the
 * user interface and cleans typed call signs.
 */
#include "feeds/DXSpotFavourites.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>

#include <pugixml.hpp>

#include "astro/Locator.h"
#include "core/AppFolders.h"
#include "core/AppLog.h"
#include "core/OptionsXml.h"
#include "core/XmlHeader.h"
#include "feeds/DXCCEntities.h"
#include "feeds/DXSpotDefinition.h"

// Each call becomes a definition with only its Tx call set, added to every generated list.
const char* const g_apszDXSpotExampleCalls[4] = {"W1AW", "DL0DA", "VK2RAS", "JA1RL"};
// Taken as entity codes by GenerateDefaultDefinitions, each one combined with every band inside
// the generation window.
const int g_anDXSpotDefaultCountries[5] = {1, 223, 227, 230, 291};

namespace {

// A null pointer or non-numeric text gives 0, and values outside the int range are clamped, so a
// damaged file cannot overflow the count or code.
int ClampedInt(const char* psz)
{
    const long long n = std::strtoll(psz ? psz : "", nullptr, 10);
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

CStringArray BandsWithAll()
{
    CStringArray aBands = BuildBandList();
    // The empty entry at the front stands for "no band", so generators also make definitions that
    // cover every band.
    aBands.insert(aBands.begin(), std::string());
    return aBands;
}

std::string Upper(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

CDXSpotDefinition BandOnly(const std::string& strBand)
{
    CDXSpotDefinition d;
    d.m_bBand = !strBand.empty();
    d.m_strBand = strBand;
    return d;
}

// Only definitions that pass Validate give a topic; for example an unknown entity combined with no
// band has nothing to narrow it and is dropped.
void AddValid(CStringArray& aTopics, CDXSpotDefinition& d)
{
    d.Validate();
    if (!d.m_bInvalid) aTopics.push_back(d.GetTopic());
}

void AddExampleCalls(CStringArray& aTopics)
{
    for (const char* pszCall : g_apszDXSpotExampleCalls) {
        CDXSpotDefinition d;
        d.m_bTxCall = true;
        d.m_strTxCall = pszCall;
        aTopics.push_back(d.GetTopic());
    }
}

// Codes form the outer loop and bands the inner one; with the empty band, each code also gets a
// definition for all bands.
void AddCountries(CStringArray& aTopics, const CStringArray& aBands, const std::vector<int>& anCodes)
{
    for (int nCode : anCodes)
        for (const std::string& strBand : aBands) {
            if (!IsInDXSpotGenerationWindow(strBand)) continue;
            CDXSpotDefinition d = BandOnly(strBand);
            d.m_bRxCountry = true;
            d.m_nRxCountry = nCode;
            d.m_strRxCountry = GetDXCCEntityName(nCode);
            AddValid(aTopics, d);
        }
}

} // namespace

std::filesystem::path GetDXSpotDefinitionsPath()
{
    return CAppFolders::GetDataFolder() / "DXSpot Definitions.xml";
}

bool LoadDXSpotDefinitions(CStringArray& aTopics, const std::filesystem::path& path)
{
    pugi::xml_document doc;
    // A missing file, unreadable document or missing Definitions node returns false before aTopics
    // is cleared, so the caller's list stays unchanged.
    if (OptionsXml::LoadDocument(path, doc, "LoadDXSpotDefinitions") != OptionsXml::ELoad::Loaded) return false;
    const pugi::xml_node defs = doc.child("Root").child("Definitions");
    if (!defs) return false;
    const pugi::xml_attribute count = defs.attribute("Topics_count");
    aTopics.clear();
    if (!count) return true;
    // The count never sizes the list beyond the values the file holds.
    std::size_t nValues = 0;
    for (pugi::xml_attribute a : defs.attributes())
        nValues += std::string_view(a.name()).rfind("Topics_value_", 0) == 0;
    const int nCount = std::max(0, ClampedInt(count.value()));
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(nCount), nValues);
    aTopics.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        aTopics.emplace_back(defs.attribute(("Topics_value_" + std::to_string(i)).c_str()).value());
    return true;
}

bool SaveDXSpotDefinitions(const CStringArray& aTopics, const std::filesystem::path& path)
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("Description").set_value("Terravane DX Spot Definitions");
    root.append_attribute("Created").set_value(OptionsXml::FormatCreated(std::time(nullptr)).c_str());
    pugi::xml_node defs = root.append_child("Definitions");
    // The count is written first, followed by values 0 to size-1, which is the layout
    // LoadDXSpotDefinitions reads back.
    defs.append_attribute("Topics_count").set_value(static_cast<int>(aTopics.size()));
    for (std::size_t i = 0; i < aTopics.size(); ++i)
        defs.append_attribute(("Topics_value_" + std::to_string(i)).c_str()).set_value(aTopics[i].c_str());
    return OptionsXml::WriteText(path, OptionsXml::ToText(doc), "SaveDXSpotDefinitions");
}

void SortDXSpotDefinitionsInPlace(CStringArray& aTopics)
{
    if (aTopics.size() < 2) return;
    // Parses each topic once up front, because Compare needs definitions; a topic that fails to
    // parse sorts as an all-off definition.
    std::vector<CDXSpotDefinition> aDefs(aTopics.size());
    for (std::size_t i = 0; i < aTopics.size(); ++i)
        aDefs[i].SetTopic(aTopics[i]);
    // Stable bubble sort that swaps a definition and its topic together, so the two arrays stay
    // paired; equal definitions keep their input order.
    for (std::size_t nPass = 0; nPass < aTopics.size(); ++nPass) {
        bool bSwapped = false;
        for (std::size_t i = 0; i + 1 < aTopics.size(); ++i) {
            if (aDefs[i].Compare(aDefs[i + 1]) > 0) {
                std::swap(aDefs[i], aDefs[i + 1]);
                std::swap(aTopics[i], aTopics[i + 1]);
                bSwapped = true;
            }
        }
        if (!bSwapped) break;
    }
}

CStringArray SortDXSpotDefinitions(const CStringArray& aTopics)
{
    CMyStringArray aSorted(aTopics);
    if (aSorted.size() >= 2) {
        SortDXSpotDefinitionsInPlace(aSorted);
        // Duplicates are removed only after sorting, and a list of fewer than two topics is
        // returned as a plain copy.
        aSorted.RemoveDuplicates();
    }
    return aSorted;
}

bool IsInDXSpotGenerationWindow(const std::string& strBand)
{
    const int n = GetBandLengthMM(strBand);
    // Band length 0 (no band or an unrecognised name) is inside the window, and so is every band
    // from 15 m to 80 m inclusive.
    return n == 0 || (n >= 15000 && n <= 80000);
}

CStringArray GenerateDefaultDefinitions(const std::string& strHomeLocator)
{
    LoadDXCCEntities();
    const CStringArray aBands = BandsWithAll();
    // Only the first four characters are used, uppercased: "fn31pr" gives "FN31". An invalid
    // locator makes AddValid drop every square definition.
    const std::string strSquare = Upper(strHomeLocator.substr(0, 4));
    CStringArray aTopics;
    for (const std::string& strBand : aBands) {
        CDXSpotDefinition d = BandOnly(strBand);
        // Bands inside the window get the home square as Rx square; bands outside get a plain
        // band-only topic that is added without validation.
        if (IsInDXSpotGenerationWindow(strBand)) {
            d.m_bRxSquare = true;
            d.m_strRxSquare = strSquare;
            AddValid(aTopics, d);
        } else
            aTopics.push_back(d.GetTopic());
    }
    // The default codes are copied into a vector so they go through the same path as user-chosen
    // codes.
    AddCountries(aTopics, aBands,
                 std::vector<int>(std::begin(g_anDXSpotDefaultCountries), std::end(g_anDXSpotDefaultCountries)));
    AddExampleCalls(aTopics);
    SortDXSpotDefinitionsInPlace(aTopics);
    return aTopics;
}

CStringArray GenerateDefinitions(const CStringArray& aSquares, const std::vector<int>& anCodes)
{
    LoadDXCCEntities();
    const CStringArray aBands = BandsWithAll();
    CStringArray aTopics;
    // Bands outside the window become plain band-only topics, as in the default list.
    for (const std::string& strBand : aBands)
        if (!strBand.empty() && !IsInDXSpotGenerationWindow(strBand)) aTopics.push_back(BandOnly(strBand).GetTopic());
    // Unlike the default generator, the squares are used as given, without truncation or
    // uppercasing.
    for (const std::string& strSquare : aSquares)
        for (const std::string& strBand : aBands) {
            if (!IsInDXSpotGenerationWindow(strBand)) continue;
            CDXSpotDefinition d = BandOnly(strBand);
            d.m_bRxSquare = true;
            d.m_strRxSquare = strSquare;
            AddValid(aTopics, d);
        }
    AddCountries(aTopics, aBands, anCodes);
    AddExampleCalls(aTopics);
    SortDXSpotDefinitionsInPlace(aTopics);
    return aTopics;
}

void CDXSpotDefaults::Init(const std::string& strHomeLocator)
{
    LoadDXCCEntities();
    // Slot 0 always takes the home square; the five names are refreshed from the current codes,
    // and an unknown code gives an empty name, which Check then reports.
    astrSquare[0] = Upper(strHomeLocator.substr(0, 4));
    for (int i = 0; i < 5; ++i)
        astrCountry[i] = GetDXCCEntityName(anCountry[i]);
}

CStringArray CDXSpotDefaults::GetSquares() const
{
    CStringArray a;
    // Slot 0 is always included; slots 1 to 4 only when their flag is set. GetCodes below follows
    // the same rule.
    for (int i = 0; i < 5; ++i)
        if (i == 0 || abSquare[i]) a.push_back(astrSquare[i]);
    return a;
}

std::vector<int> CDXSpotDefaults::GetCodes() const
{
    std::vector<int> a;
    for (int i = 0; i < 5; ++i)
        if (i == 0 || abCountry[i]) a.push_back(anCountry[i]);
    return a;
}

std::string CDXSpotDefaults::Check() const
{
    // Returns the first problem as a 1-based message, squares before countries; an empty result
    // means every used slot passed.
    for (int i = 0; i < 5; ++i) {
        if (i > 0 && !abSquare[i]) continue;
        if (!IsValidLocator(astrSquare[i])) return Format("Locator %d [%s] is not valid", i + 1, astrSquare[i].c_str());
        if (astrSquare[i].size() != 4)
            return Format("Locator %d [%s] must contain 4 characters, e.g. FN31", i + 1, astrSquare[i].c_str());
    }
    for (int i = 0; i < 5; ++i)
        if ((i == 0 || abCountry[i]) && astrCountry[i].empty()) return Format("Country %d is not defined", i + 1);
    return {};
}

std::filesystem::path GetDXSpotDefaultsPath()
{
    return CAppFolders::GetDataFolder() / "Default_DXSpots.xml";
}

bool LoadDXSpotDefaults(CDXSpotDefaults& d, const std::filesystem::path& path)
{
    pugi::xml_document doc;
    if (OptionsXml::LoadDocument(path, doc, "LoadDXSpotDefaults") != OptionsXml::ELoad::Loaded) return false;
    const pugi::xml_node root = doc.child("Defaults");
    if (!root) return false;
    const pugi::xml_node defs = root.child("Definitions");
    // When Definitions is missing, defs is an empty node, so every lookup gives pugixml's empty
    // value: empty texts and codes of 0.
    auto attr = [&](const std::string& strName) { return defs.attribute(strName.c_str()).value(); };
    for (int i = 0; i < 5; ++i) {
        d.astrSquare[i] = attr("m_strSquare" + std::to_string(i));
        d.astrCountry[i] = attr("m_strCountry" + std::to_string(i));
        d.anCountry[i] = ClampedInt(attr("m_nCountry" + std::to_string(i)));
        // Slot 0 has no flags in the file because it is always in use; the save below writes flags
        // for slots 1 to 4 only.
        if (i > 0) {
            d.abSquare[i] = OptionsXml::ReadBool(attr("m_bSquare" + std::to_string(i)));
            d.abCountry[i] = OptionsXml::ReadBool(attr("m_bCountry" + std::to_string(i)));
        }
    }
    return true;
}

bool SaveDXSpotDefaults(const CDXSpotDefaults& d, const std::filesystem::path& path)
{
    pugi::xml_document doc;
    AddXmlFileHeader(doc, path);
    pugi::xml_node root = doc.append_child("Defaults");
    root.append_attribute("Description").set_value("Default DX Spots");
    root.append_attribute("Created").set_value(OptionsXml::FormatCreated(std::time(nullptr)).c_str());
    pugi::xml_node defs = root.append_child("Definitions");
    auto add = [&](const std::string& strName, const std::string& strValue) {
        defs.append_attribute(strName.c_str()).set_value(strValue.c_str());
    };
    for (int i = 1; i < 5; ++i)
        add("m_bSquare" + std::to_string(i), d.abSquare[i] ? "1" : "0");
    for (int i = 0; i < 5; ++i)
        add("m_strSquare" + std::to_string(i), d.astrSquare[i]);
    for (int i = 1; i < 5; ++i)
        add("m_bCountry" + std::to_string(i), d.abCountry[i] ? "1" : "0");
    for (int i = 0; i < 5; ++i)
        add("m_strCountry" + std::to_string(i), d.astrCountry[i]);
    for (int i = 0; i < 5; ++i)
        add("m_nCountry" + std::to_string(i), std::to_string(d.anCountry[i]));
    return OptionsXml::WriteText(path, OptionsXml::ToText(doc), "SaveDXSpotDefaults");
}

CStringArray BuildModeList()
{
    static constexpr const char* kLists[] = {
        "FST4W, JT4, OLIVIA 3, OLIVIA 8, WSPR, JT65, THOR, FSQ, Q65B, PI4, CW, JT65B, JS8, FT8, FT4, FT2, SAFECOM, "
        "Q65, VARAC, RTTY, PSK63, OLIVIA, Q65-30A, PACKET, ROS, IL2P300, MSK144, OPERA, PKT300, SSB, PKT, VARAHF, "
        "PKT1200, PSK31, ROBUST, FREEDV",
        "VOICE, MFSK32, FST4W, JT4, JT9, OLIVIA 1, OLIVIA 8, WSPR, JT65, PSK125, FSQ, Q65B, Q65A, Q65D, RTTY 45, PI4, "
        "CW, JT65B, JT65C, JS8, HELL, FT8, FT4, FT2, SAFECOM, CONTESTI, MERCURY, Q65, VARAC, SIM31, RTTY, PSK63, "
        "OLIVIA, CW (SSB), PSK, FST4W-90, JTMS, Q65-30A, SSTV, FST4, PACKET, MFSK16, FSK441, ROS, IL2P300, DOMINO, "
        "MSK144, OPERA, PKT300, SSB, THOR22, PKT, ACARS, VARAHF, PKT1200, PSK31, PSK32, ROBUST, FREEDV",
    };
    CMyStringArray aModes;
    for (const char* pszList : kLists) {
        CStringArray aEntries;
        CMyString(pszList).Split(aEntries, ',');
        for (const std::string& strEntry : aEntries) {
            std::string strMode = Trim(strEntry);
            // Only the text before the first space is kept, so "OLIVIA 3" gives "OLIVIA" and "CW
            // (SSB)" gives "CW".
            aModes.push_back(strMode.substr(0, strMode.find(' ')));
        }
    }
    // The stable case-insensitive sort puts equal names next to each other before duplicates are
    // removed.
    std::stable_sort(aModes.begin(), aModes.end(), CMyStringArray::LessNoCase);
    aModes.RemoveDuplicates();
    return aModes;
}

bool FilterCallsign(std::string& strCall)
{
    std::string strOut;
    for (char c : strCall) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/') strOut += c;
    }
    // Uppercasing never changes the length, so a change in size means characters were dropped:
    // "dl1abc-7" becomes "DL1ABC7" and the function returns true.
    const bool bRemoved = strOut.size() != strCall.size();
    strCall = std::move(strOut);
    return bRemoved;
}
