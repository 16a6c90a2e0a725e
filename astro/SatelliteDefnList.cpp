#include "astro/SatelliteDefnList.h"

#include <pugixml.hpp>

#include "core/AppLog.h"

std::recursive_mutex g_csSatellites;

void CSatelliteDefnList::Add(std::unique_ptr<CSatelliteDefn> pDefn)
{
    if (m_aDefns.size() == m_aDefns.capacity()) m_aDefns.reserve(m_aDefns.size() + 250);
    m_aDefns.push_back(std::move(pDefn));
    ++m_nGeneration;
}

void CSatelliteDefnList::Update(const CSatelliteDefnList& other, const std::string& strGroup)
{
    int nCount = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_csSatellites);
        nCount = other.GetCount();
    }
    AppLog("%s", "Update");
    AppLog("  Group ....: %s", strGroup.c_str());
    AppLog("  Count ....: %d", nCount);
    AppLog("  Replace ..: %d", 1);
    AppLog("-");
    if (nCount == 0) return;

    // The source is the loader's private list: copy it outside the lock.
    std::vector<std::unique_ptr<CSatelliteDefn>> aCopies;
    aCopies.reserve(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        auto pDefn = std::make_unique<CSatelliteDefn>();
        pDefn->Copy(*other.GetAt(i), false);
        aCopies.push_back(std::move(pDefn));
    }
    std::vector<std::unique_ptr<CSatelliteDefn>> aOld;
    {
        std::lock_guard<std::recursive_mutex> lock(g_csSatellites);
        m_strGroup = strGroup;
        aOld.swap(m_aDefns);
        m_aDefns.swap(aCopies);
        ++m_nGeneration;
    }
    // The old definitions are freed outside the lock.
}

bool CSatelliteDefnList::FindNorad(int nNoradId, CSatelliteDefn& target) const
{
    std::lock_guard<std::recursive_mutex> lock(g_csSatellites);
    const std::string strNumber = std::to_string(nNoradId);
    for (const auto& pDefn : m_aDefns) {
        if (pDefn->m_strNoradCatId == strNumber) {
            target.Copy(*pDefn, false);
            target.Initialise();
            return true;
        }
    }
    return false;
}

namespace {

std::string Text(const pugi::xml_node& parent, const char* pszName)
{
    return parent.child(pszName).child_value();
}

void FillMeanElements(CSatelliteDefn& d, const pugi::xml_node& mean)
{
    d.m_strEpoch = Text(mean, "EPOCH");
    d.m_strMeanMotion = Text(mean, "MEAN_MOTION");
    d.m_strEccentricity = Text(mean, "ECCENTRICITY");
    d.m_strInclination = Text(mean, "INCLINATION");
    d.m_strRaOfAscNode = Text(mean, "RA_OF_ASC_NODE");
    d.m_strArgOfPericenter = Text(mean, "ARG_OF_PERICENTER");
    d.m_strMeanAnomaly = Text(mean, "MEAN_ANOMALY");
}

// The texts both forms fill the same way.
std::unique_ptr<CSatelliteDefn> NewDefn(const pugi::xml_node& omm, const pugi::xml_node& header,
                                        const pugi::xml_node& metadata, const pugi::xml_node& mean,
                                        const std::string& strGroup)
{
    auto d = std::make_unique<CSatelliteDefn>();
    d->m_strId = omm.attribute("id").value();
    d->m_strVersion = omm.attribute("version").value();
    d->m_strCreationDate = Text(header, "CREATION_DATE");
    d->m_strOriginator = Text(header, "ORIGINATOR");
    d->m_strGroup = strGroup;
    d->m_strObjectName = Text(metadata, "OBJECT_NAME");
    d->m_strObjectId = Text(metadata, "OBJECT_ID");
    FillMeanElements(*d, mean);
    return d;
}

// The most elements, texts and attributes an element-set document may have:
// about 56 make one element set, so this holds some 35,000 sets, near twice
// the largest group, in a parsed tree of at most 128 MB. A larger count is
// no catalogue, and costs far more as a tree than as text (a "<a/>" of four
// bytes becomes a node of 64).
constexpr std::size_t kMaxXmlItems = 2000000;

// An upper bound of what the XML parser builds from a text, counted without
// building it: each markup start other than an end tag (elements, CDATA,
// comments), each text between markup that is not blank, and each '='
// (every attribute has one). Zero bytes are passed over, so that a UTF-16
// or UTF-32 text counts as its UTF-8 form does.
std::size_t CountXmlItems(std::string_view str)
{
    std::size_t n = 0;
    const char* p = str.data();
    const char* const pEnd = p + str.size();
    auto SkipZeros = [&p, pEnd](bool bBlanksToo) {
        while (p < pEnd && (*p == '\0' || (bBlanksToo && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))))
            ++p;
    };
    while (p < pEnd) {
        const char c = *p++;
        if (c == '<') {
            SkipZeros(false);
            if (p < pEnd && *p != '/') ++n;
        } else if (c == '=') {
            ++n;
        } else if (c == '>') {
            SkipZeros(true);
            if (p < pEnd && *p != '<') ++n;
        }
    }
    return n;
}

struct CSegmentParts {
    pugi::xml_node metadata, mean, tle;
    bool Find(const pugi::xml_node& segment)
    {
        metadata = segment.child("metadata");
        const pugi::xml_node data = segment.child("data");
        mean = data.child("meanElements");
        tle = data.child("tleParameters");
        return metadata && data && mean && tle;
    }
};

} // namespace

bool CSatelliteDefnList::ParseOmm(std::string_view strXml, const std::string& strGroup, std::string* pstrError)
{
    if (CountXmlItems(strXml) > kMaxXmlItems) {
        if (pstrError)
            *pstrError = "more than " + std::to_string(kMaxXmlItems) + " elements, texts and attributes: no catalogue";
        return false;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(strXml.data(), strXml.size());
    if (!result) {
        if (pstrError) *pstrError = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        return false;
    }
    if (pugi::xml_node ndm = doc.child("ndm")) {
        for (pugi::xml_node omm = ndm.child("omm"); omm; omm = omm.next_sibling("omm")) {
            const pugi::xml_node header = omm.child("header");
            const pugi::xml_node body = omm.child("body");
            CSegmentParts parts;
            if (!header || !body || !parts.Find(body.child("segment"))) continue;
            auto d = NewDefn(omm, header, parts.metadata, parts.mean, strGroup);
            d->m_strCenterName = Text(parts.metadata, "CENTER_NAME");
            d->m_strRefFrame = Text(parts.metadata, "REF_FRAME");
            d->m_strTimeSystem = Text(parts.metadata, "TIME_SYSTEM");
            d->m_strMeanElementTheory = Text(parts.metadata, "MEAN_ELEMENT_THEORY");
            d->m_strEphemerisType = Text(parts.tle, "EPHEMERIS_TYPE");
            d->m_strClassificationType = Text(parts.tle, "CLASSIFICATION_TYPE");
            d->m_strNoradCatId = Text(parts.tle, "NORAD_CAT_ID");
            d->m_strElementSetNo = Text(parts.tle, "ELEMENT_SET_NO");
            d->m_strRevAtEpoch = Text(parts.tle, "REV_AT_EPOCH");
            d->m_strBstar = Text(parts.tle, "BSTAR");
            d->m_strMeanMotionDot = Text(parts.tle, "MEAN_MOTION_DOT");
            d->m_strMeanMotionDdot = Text(parts.tle, "MEAN_MOTION_DDOT");
            Add(std::move(d));
        }
        return true;
    }
    const pugi::xml_node omm = doc.child("omm");
    const pugi::xml_node body = omm.child("body");
    const pugi::xml_node header = body.child("header");
    for (pugi::xml_node segment = body.child("segment"); segment; segment = segment.next_sibling("segment")) {
        CSegmentParts parts;
        if (!parts.Find(segment)) continue;
        auto d = NewDefn(omm, header, parts.metadata, parts.mean, strGroup);
        d->m_strNoradCatId = Text(parts.tle, "NORAD_CAT_ID");
        d->m_strRevAtEpoch = Text(parts.tle, "REV_AT_EPOCH");
        d->m_strBstar = Text(parts.tle, "BSTAR");
        d->m_strMeanMotionDdot = Text(parts.tle, "MEAN_MOTION_DDOT");
        Add(std::move(d));
    }
    return true;
}

void SetTrackedSatellite(const CSatelliteDefnList& catalogue, CSatelliteDefn& mainSatellite, int nNoradId)
{
    std::lock_guard<std::recursive_mutex> lock(g_csSatellites);
    if (!catalogue.FindNorad(nNoradId, mainSatellite)) {
        const CSatelliteDefn empty;
        mainSatellite.Copy(empty, false);
    }
}
