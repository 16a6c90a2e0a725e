/*
 * Loads the built-in entity table once per process into two parallel vectors of codes and display
 * names, and publishes them through an atomic flag that readers check before touching the vectors.
 * Until LoadDXCCEntities has run, the getters return empty results instead of a half-built list.
 * The same file holds the field splitter that the table rows and MQTT topics share, the rule that
 * turns a table name into a display name, and the amateur band list ordered by wavelength.
 */
#include "feeds/DXCCEntities.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>

namespace {

// The once flag makes LoadOnce run a single time even when several threads call LoadDXCCEntities
// together; the atomic flag below lets readers tell whether that run has finished.
std::once_flag g_onceEntities;
std::atomic<bool> g_bEntitiesLoaded{false};
// Parallel vectors: the name at index i belongs to the code at index i, so both are only ever
// appended to together.
std::vector<unsigned> g_anEntityCodes;
std::vector<std::string> g_astrEntityNames;

// Returned by reference before loading, so callers always get a valid, empty list.
const std::vector<unsigned> g_anNoCodes;
const std::vector<std::string> g_astrNoNames;

// Characters past this count are dropped from a field, but the scan still consumes them so the
// following fields stay aligned.
constexpr std::size_t kMaxField = 65535;

std::string ToLower(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
}

// Builds the result in a separate string and moves on past each replacement, so text inserted by
// strTo is never searched again; a "(" to " (" replacement cannot loop.
void ReplaceAll(std::string& str, std::string_view strFrom, std::string_view strTo)
{
    std::string strOut;
    std::size_t nPos = 0;
    for (;;) {
        const std::size_t nFound = str.find(strFrom, nPos);
        if (nFound == std::string::npos) break;
        strOut.append(str, nPos, nFound - nPos);
        strOut += strTo;
        nPos = nFound + strFrom.size();
    }
    strOut.append(str, nPos, std::string::npos);
    str = std::move(strOut);
}

// Keeps rows with at least four fields whose fourth field is not "deleted" (any case, trimmed);
// field 1 gives the code and field 2 the name.
void LoadOnce()
{
    CStringArray aFields;
    for (int i = 0; i < g_nDXCCEntityTableLines; ++i) {
        if (SplitCSV(g_aszDXCCEntityTable[i], aFields) < 4) continue;
        if (ToLower(Trim(aFields[3])) == "deleted") continue;
        const int nCode = LeadingInt(aFields[1]);
        g_anEntityCodes.push_back(static_cast<unsigned>(nCode));
        g_astrEntityNames.push_back(MakeDXCCDisplayName(Trim(aFields[2])));
    }
    // The release store pairs with the acquire loads in the getters, so a reader that sees true
    // also sees both vectors fully filled.
    g_bEntitiesLoaded.store(true, std::memory_order_release);
}

} // namespace

// Example: "a,b," gives "a", "b" and a trailing empty field (3); "a\,b" gives the single field
// "a,b"; " x" keeps its leading blank.
int SplitFields(std::string_view strText, char cSeparator, CStringArray& aFields)
{
    aFields.clear();
    if (strText.empty()) return 0;
    std::size_t i = 0;
    const std::size_t n = strText.size();
    bool bEnded = false;
    while (i < n && !bEnded) {
        std::string strField;
        auto add = [&](char c) {
            if (strField.size() < kMaxField) strField += c;
        };
        while (i < n && (strText[i] == ' ' || strText[i] == '\t'))
            add(strText[i++]);
        bool bEndsWithSeparator = false;
        // A quoted field runs to the next unescaped quote and may contain the separator.
        // Characters after the closing quote that are not a separator start a new field, so
        // "\"a\"b,c" gives "a", "b", "c".
        if (i < n && strText[i] == '"') {
            ++i;
            while (i < n && strText[i] != '"') {
                if (strText[i] == '\\') {
                    if (++i >= n) {
                        bEnded = true;
                        break;
                    }
                }
                add(strText[i++]);
            }
            if (i < n && strText[i] == '"') ++i;
            if (i < n && strText[i] == cSeparator) {
                ++i;
                bEndsWithSeparator = true;
            }
        } else {
            while (i < n && strText[i] != cSeparator) {
                // The backslash itself is dropped and the next character is kept whatever it is; a
                // backslash as the last character ends splitting, but the field read so far is
                // still stored.
                if (strText[i] == '\\') {
                    if (++i >= n) {
                        bEnded = true;
                        break;
                    }
                }
                add(strText[i++]);
            }
            if (i < n) {
                ++i; // the separator
                bEndsWithSeparator = true;
            }
        }
        aFields.push_back(std::move(strField));
        // Only a separator that is the last character adds an empty field; an empty text returned
        // earlier with no fields at all.
        if (bEndsWithSeparator && i >= n) aFields.emplace_back();
    }
    return static_cast<int>(aFields.size());
}

// Spaces go before "(" and "&" and after ".", then each space-separated word is lowercased and its
// first letter raised: "ST.HELENA" becomes "ST. HELENA" and then "St. Helena".
std::string MakeDXCCDisplayName(std::string_view strTableName)
{
    std::string str(strTableName);
    auto insert = [&](std::string_view strFrom, std::string_view strTo) {
        ReplaceAll(str, strFrom, strTo);
        ReplaceAll(str, "  ", " ");
    };
    insert("(", " (");
    insert("&", " &");
    insert(".", ". ");
    CStringArray aPieces;
    CMyString(str).Split(aPieces, ' ');
    // Clears the piece list for an empty name, so the result is an empty string rather than one
    // built from a blank piece.
    if (str.empty()) aPieces.clear();
    std::string strOut;
    for (std::size_t i = 0; i < aPieces.size(); ++i) {
        std::string strPiece = ToLower(aPieces[i]);
        // A word starting with "(" raises two characters, the bracket and the letter after it, so
        // "(REPUBLIC" becomes "(Republic".
        const std::size_t nUpper = (!strPiece.empty() && strPiece[0] == '(') ? 2 : 1;
        for (std::size_t k = 0; k < nUpper && k < strPiece.size(); ++k)
            strPiece[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(strPiece[k])));
        if (i > 0) strOut += ' ';
        strOut += strPiece;
    }
    // Capitalising turned "UK" into "Uk"; only a "Uk" followed by a space is restored, so a
    // trailing "Uk" at the very end stays as it is.
    ReplaceAll(strOut, "Uk ", "UK ");
    return strOut;
}

int LeadingInt(std::string_view str)
{
    std::size_t i = 0;
    while (i < str.size() && (str[i] == ' ' || str[i] == '\t'))
        ++i;
    int nValue = 0;
    // from_chars leaves nValue untouched when no digits follow or the number overflows int, which
    // is where the 0 result in those cases comes from; parsing stops at the first non-digit, so
    // "1.25" gives 1.
    std::from_chars(str.data() + i, str.data() + str.size(), nValue);
    return nValue;
}

void LoadDXCCEntities()
{
    std::call_once(g_onceEntities, LoadOnce);
}

std::string GetDXCCEntityName(int nCode)
{
    // A negative code is rejected before the cast to unsigned, so it cannot wrap round to a large
    // code that happens to be in the list.
    if (!g_bEntitiesLoaded.load(std::memory_order_acquire) || nCode < 0) return {};
    // Linear search in table order; if a code appears twice, the first row's name wins.
    const auto it = std::find(g_anEntityCodes.begin(), g_anEntityCodes.end(), static_cast<unsigned>(nCode));
    if (it == g_anEntityCodes.end()) return {};
    return g_astrEntityNames[static_cast<std::size_t>(it - g_anEntityCodes.begin())];
}

const std::vector<unsigned>& GetDXCCEntityCodes()
{
    return g_bEntitiesLoaded.load(std::memory_order_acquire) ? g_anEntityCodes : g_anNoCodes;
}

const std::vector<std::string>& GetDXCCEntityNames()
{
    return g_bEntitiesLoaded.load(std::memory_order_acquire) ? g_astrEntityNames : g_astrNoNames;
}

int GetBandLengthMM(std::string_view strBand)
{
    auto endsWith = [&](std::string_view strEnd) {
        return strBand.size() >= strEnd.size() && strBand.substr(strBand.size() - strEnd.size()) == strEnd;
    };
    // "mm" and "cm" must be tested before "m", because "70cm" and "6mm" also end in "m".
    int nFactor = 0;
    if (endsWith("mm"))
        nFactor = 1;
    else if (endsWith("cm"))
        nFactor = 10;
    else if (endsWith("m"))
        nFactor = 1000;
    else
        return 0;
    // Example: "70cm" gives 70 × 10 = 700, and "1.2cm" gives 1 × 10 = 10 because LeadingInt stops
    // at the dot.
    return LeadingInt(strBand) * nFactor;
}

CStringArray BuildBandList()
{
    // Each entry is a band name, a space and a number; only the name before the first space is
    // used, and the numbers play no part in the result.
    static constexpr const char* kLists[] = {
        "40m 685279, 17m 680893, 2m 11592, 630m 197, 10m 116560, 13cm 4703, 8m 16, 23cm 147, 11m 639, 2200m 10, "
        "4m 69, 70cm 645, 80m 33360, 12m 61111, 3cm 1666, 20m 2705928, 60m 3918, 15m 382843, 160m 1812, "
        "6m 40664, 1.2cm 1688, 1.25m 2, 33cm 2, 30m 366257",
        "40m 7742265, 17m 6435625, 2m 120165, 630m 8451, 10m 856885, 6mm 2, 13cm 25407, 8m 119, 23cm 847, "
        "11m 2098, 2200m 195, 4m 336, 70cm 5652, 80m 877537, 12m 561513, 3cm 9822, 20m 19581764, 60m 286576, "
        "15m 7584946, 5cm 39, 160m 85523, 6m 316764, 1.2cm 10498, 1.25m 56, 33cm 1, 30m 3886915",
    };
    CStringArray aBands;
    for (const char* pszList : kLists) {
        CStringArray aEntries;
        CMyString(ToLower(pszList)).Split(aEntries, ',');
        for (const std::string& strEntry : aEntries) {
            std::string strBand = Trim(strEntry);
            strBand = strBand.substr(0, strBand.find(' '));
            aBands.push_back(std::move(strBand));
        }
    }
    // Later duplicates go; the first occurrence keeps its place.
    CStringArray aUnique;
    for (const std::string& strBand : aBands)
        if (std::find(aUnique.begin(), aUnique.end(), strBand) == aUnique.end()) aUnique.push_back(strBand);
    // Longest wavelength first; equal lengths keep their order.
    for (std::size_t nPass = 0; nPass < aUnique.size(); ++nPass) {
        bool bSwapped = false;
        for (std::size_t i = 0; i + 1 < aUnique.size(); ++i) {
            if (GetBandLengthMM(aUnique[i]) < GetBandLengthMM(aUnique[i + 1])) {
                std::swap(aUnique[i], aUnique[i + 1]);
                bSwapped = true;
            }
        }
        if (!bSwapped) break;
    }
    return aUnique;
}
