/*
 * Converts a spot filter definition to and from its MQTT topic, describes it in words, orders
 * definitions for lists and checks that a definition cannot widen the subscription. GetTopic and
 * SetTopic use the same level order, prefix, band, mode, Tx call, Rx call, Tx square, Rx square,
 * Tx entity, Rx entity, so a topic written by one is read back by the other. Entity names are
 * looked up from codes through the DXCC list, which SetTopic loads on demand.
 */
#include "feeds/DXSpotDefinition.h"

#include <charconv>
#include <cstring>

#include "astro/Locator.h"
#include "feeds/DXCCEntities.h"

namespace {

// An off level and an on level that is blank after trimming both become the wildcard "+", so
// turning a level on with no text does not narrow the filter.
std::string LevelText(bool bOn, const std::string& strText)
{
    const std::string str = bOn ? Trim(strText) : std::string();
    return str.empty() ? std::string("+") : str;
}

std::string CodeText(bool bOn, int nCode)
{
    return (bOn && nCode != 0) ? std::to_string(nCode) : std::string("+");
}

// "/" separates MQTT levels, so it becomes "." in a call: "DL/W1AW" gives "DL.W1AW". SetTopic
// stores the field as it arrives, so the call it reads back keeps the ".".
std::string CallLevel(bool bOn, const std::string& strCall)
{
    std::string str = LevelText(bOn, strCall);
    for (char& c : str)
        if (c == '/') c = '.';
    return str;
}

int Sign(int n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

// A text the user typed for one level that would change the filter's shape.
bool HasBadTopicCharacter(const std::string& str, bool bCallSign)
{
    // Rejects "+" and "#" (MQTT wildcards), control characters and DEL; "/" is allowed only in
    // calls, because CallLevel rewrites it there.
    for (unsigned char c : str) {
        if (c == '+' || c == '#' || c < 0x20 || c == 0x7F) return true;
        if (c == '/' && !bCallSign) return true;
    }
    return false;
}

} // namespace

CDXSpotDefinition& CDXSpotDefinition::operator=(const CDXSpotDefinition& other)
{
    // Guards self-assignment; m_bInvalid and m_strError are left alone, so the copy constructor
    // gives a copy that is unvalidated and has no error text.
    if (this == &other) return *this;
    m_bBand = other.m_bBand;
    m_bMode = other.m_bMode;
    m_bTxCall = other.m_bTxCall;
    m_bTxSquare = other.m_bTxSquare;
    m_bTxCountry = other.m_bTxCountry;
    m_bRxCall = other.m_bRxCall;
    m_bRxSquare = other.m_bRxSquare;
    m_bRxCountry = other.m_bRxCountry;
    m_nTxCountry = other.m_nTxCountry;
    m_nRxCountry = other.m_nRxCountry;
    m_strBand = other.m_strBand;
    m_strMode = other.m_strMode;
    m_strTxCall = other.m_strTxCall;
    m_strTxSquare = other.m_strTxSquare;
    m_strTxCountry = other.m_strTxCountry;
    m_strRxCall = other.m_strRxCall;
    m_strRxSquare = other.m_strRxSquare;
    m_strRxCountry = other.m_strRxCountry;
    return *this;
}

void CDXSpotDefinition::Clear()
{
    m_bBand = m_bMode = m_bTxCall = m_bTxSquare = m_bTxCountry = false;
    m_bRxCall = m_bRxSquare = m_bRxCountry = false;
    m_nTxCountry = m_nRxCountry = 0;
    m_strBand.clear();
    m_strMode.clear();
    m_strTxCall.clear();
    m_strTxSquare.clear();
    m_strTxCountry.clear();
    m_strRxCall.clear();
    m_strRxSquare.clear();
    m_strRxCountry.clear();
}

std::string CDXSpotDefinition::GetTopic() const
{
    // Example: band "20m" on and Rx square "FN31" on, everything else off, gives
    // "pskr/filter/v2/20m/+/+/+/+/FN31/+/+".
    std::string str = kDXSpotTopicPrefix;
    for (const std::string& strLevel : {LevelText(m_bBand, m_strBand), LevelText(m_bMode, m_strMode),
                                        CallLevel(m_bTxCall, m_strTxCall), CallLevel(m_bRxCall, m_strRxCall),
                                        LevelText(m_bTxSquare, m_strTxSquare), LevelText(m_bRxSquare, m_strRxSquare),
                                        CodeText(m_bTxCountry, m_nTxCountry), CodeText(m_bRxCountry, m_nRxCountry)}) {
        str += '/';
        str += strLevel;
    }
    return str;
}

int SplitTopic(const std::string& strTopic, CStringArray& aFields)
{
    return SplitFields(strTopic, '/', aFields);
}

bool CDXSpotDefinition::SetTopic(const std::string& strTopic)
{
    // Clearing first means a rejected topic leaves an all-off definition behind, and loading the
    // entity list first lets the country names below resolve.
    Clear();
    LoadDXCCEntities();
    CStringArray aFields;
    // Eleven fields are the three prefix levels plus the eight filter levels; the prefix text
    // itself is not checked.
    if (SplitTopic(strTopic, aFields) != 11) return false;
    // A field other than "+" is taken verbatim, without trimming, and turns its level on.
    auto take = [&](int nField, bool& bFlag, std::string& strText) {
        if (aFields[nField] != "+") {
            bFlag = true;
            strText = aFields[nField];
        }
    };
    take(3, m_bBand, m_strBand);
    take(4, m_bMode, m_strMode);
    take(5, m_bTxCall, m_strTxCall);
    take(6, m_bRxCall, m_strRxCall);
    take(7, m_bTxSquare, m_strTxSquare);
    take(8, m_bRxSquare, m_strRxSquare);
    // A country level that is not "+" is turned on even when it holds no number; its code is then
    // 0 and no name is looked up.
    if (aFields[9] != "+") {
        m_bTxCountry = true;
        m_nTxCountry = LeadingInt(aFields[9]);
    }
    if (aFields[10] != "+") {
        m_bRxCountry = true;
        m_nRxCountry = LeadingInt(aFields[10]);
    }
    if (m_nTxCountry != 0) m_strTxCountry = GetDXCCEntityName(m_nTxCountry);
    if (m_nRxCountry != 0) m_strRxCountry = GetDXCCEntityName(m_nRxCountry);
    return true;
}

std::string CDXSpotDefinition::GetDescription(bool bAllBands, bool bOmitBand) const
{
    CStringArray aParts;
    if (!bOmitBand) {
        if (m_bBand && !m_strBand.empty())
            aParts.push_back(m_strBand);
        else
            aParts.push_back(bAllBands ? "All Bands" : "*");
    }
    if (m_bMode && !m_strMode.empty()) aParts.push_back(m_strMode);
    // The first field of a station gets the prefix and the later ones a separate ", " part;
    // joining with spaces gives "Rx=W1AW , FN31", and the loop below removes the space before each
    // comma.
    auto station = [&](const char* pszPrefix, std::initializer_list<std::pair<bool, const std::string*>> parts) {
        bool bFirst = true;
        for (const auto& [bOn, pstr] : parts) {
            if (!bOn || pstr->empty()) continue;
            aParts.push_back((bFirst ? std::string(pszPrefix) : std::string(", ")) + *pstr);
            bFirst = false;
        }
    };
    station("Rx=", {{m_bRxCall, &m_strRxCall}, {m_bRxSquare, &m_strRxSquare}, {m_bRxCountry, &m_strRxCountry}});
    station("Tx=", {{m_bTxCall, &m_strTxCall}, {m_bTxSquare, &m_strTxSquare}, {m_bTxCountry, &m_strTxCountry}});
    std::string str = CMyStringArray(aParts).Join(" ");
    for (std::size_t n; (n = str.find(" ,")) != std::string::npos;)
        str.erase(n, 1);
    if (str.empty()) {
        // Only reachable with bOmitBand, because otherwise the band part ("*" at least) is always
        // present: for example "All 20m spots", or "All spots" without a band.
        if (bOmitBand) return "All " + (m_bBand && !m_strBand.empty() ? m_strBand + " " : std::string()) + "spots";
        return "?";
    }
    return str;
}

int CDXSpotDefinition::Compare(const CDXSpotDefinition& other) const
{
    // An off band counts as length 0, and a positive result means this definition goes after the
    // other, so band-less definitions come after all banded ones, and 40m (40000) comes before 20m
    // (20000).
    const int nThis = GetBandLengthMM(m_bBand ? m_strBand : std::string());
    const int nOther = GetBandLengthMM(other.m_bBand ? other.m_strBand : std::string());
    if (nThis < nOther) return 1;
    if (nThis > nOther) return -1;
    // On equal band length, the first flag that is set here but not in the other puts this one
    // later, so definitions with fewer fields come first.
    const bool abThis[] = {m_bBand,     m_bMode,   m_bRxCall,    m_bRxCountry,
                           m_bRxSquare, m_bTxCall, m_bTxCountry, m_bTxSquare};
    const bool abOther[] = {other.m_bBand,     other.m_bMode,   other.m_bRxCall,    other.m_bRxCountry,
                            other.m_bRxSquare, other.m_bTxCall, other.m_bTxCountry, other.m_bTxSquare};
    for (std::size_t i = 0; i < std::size(abThis); ++i) {
        if (abThis[i] && !abOther[i]) return 1;
        if (!abThis[i] && abOther[i]) return -1;
    }
    // Countries are compared by names looked up fresh from the codes, not by the stored texts;
    // while the list is unloaded they all give empty names and compare equal.
    const std::string strTxCountry = GetDXCCEntityName(m_nTxCountry);
    const std::string strRxCountry = GetDXCCEntityName(m_nRxCountry);
    const std::string strOtherTxCountry = GetDXCCEntityName(other.m_nTxCountry);
    const std::string strOtherRxCountry = GetDXCCEntityName(other.m_nRxCountry);
    const std::pair<const std::string*, const std::string*> aTexts[] = {
        {&m_strMode, &other.m_strMode},      {&m_strTxCall, &other.m_strTxCall}, {&m_strTxSquare, &other.m_strTxSquare},
        {&strTxCountry, &strOtherTxCountry}, {&m_strRxCall, &other.m_strRxCall}, {&m_strRxSquare, &other.m_strRxSquare},
        {&strRxCountry, &strOtherRxCountry},
    };
    for (const auto& [pA, pB] : aTexts) {
        const int n = pA->compare(*pB);
        if (n != 0) return Sign(n);
    }
    return 0;
}

void CDXSpotDefinition::Validate()
{
    // Results are reset first, so an earlier error never survives a later successful check.
    m_bInvalid = false;
    m_strError.clear();
    struct Level {
        bool bOn;
        const std::string* pstr;
        const char* pszName;
        bool bCall;
    };
    const Level aLevels[] = {
        {m_bBand, &m_strBand, "band", false},
        {m_bMode, &m_strMode, "mode", false},
        {m_bRxCall, &m_strRxCall, "receiver call", true},
        {m_bRxSquare, &m_strRxSquare, "receiver locator", false},
        {m_bTxCall, &m_strTxCall, "sender call", true},
        {m_bTxSquare, &m_strTxSquare, "sender locator", false},
    };
    // Country levels are not checked here, because they go into the topic as numbers.
    for (const Level& level : aLevels) {
        if (level.bOn && HasBadTopicCharacter(*level.pstr, level.bCall)) {
            m_strError = std::string("Invalid ") + level.pszName +
                         ", the characters + # and control characters are not allowed" + (level.bCall ? "" : ", nor /");
            m_bInvalid = true;
            return;
        }
    }
    // Locator checks come only after the character check has passed; the first failing check sets
    // the message.
    if (m_bRxSquare && !IsValidLocator(m_strRxSquare))
        m_strError = "Invalid receiver locator, enter a 4 character value, e.g. FN31, PM95, ...";
    else if (m_bTxSquare && !IsValidLocator(m_strTxSquare))
        m_strError = "Invalid sender locator, enter a 4 character value, e.g. FN31, PM95, ...";
    else {
        // A band of exactly "All" does not count as narrowing, and Rx and Tx countries count only
        // when they have a resolved name.
        const bool bBand = m_bBand && !Trim(m_strBand).empty() && m_strBand != "All";
        const bool bRx = (m_bRxCall && !Trim(m_strRxCall).empty()) || (m_bRxSquare && !m_strRxSquare.empty()) ||
                         (m_bRxCountry && !m_strRxCountry.empty());
        const bool bTx = (m_bTxCall && !Trim(m_strTxCall).empty()) || (m_bTxSquare && !m_strTxSquare.empty()) ||
                         (m_bTxCountry && !m_strTxCountry.empty());
        const std::string strMode = Trim(m_strMode);
        // A mode starting with "FT" does not count as a narrowing field on its own; any other
        // non-blank mode does.
        const bool bMode = m_bMode && !strMode.empty() && strMode.rfind("FT", 0) != 0;
        if (!(bBand || bRx || bTx || bMode))
            m_strError = "Select at least one Receiver or Sender field to reduce the bandwidth";
    }
    // The flag follows the message, so every path that sets a message marks the definition
    // invalid.
    m_bInvalid = !m_strError.empty();
}
