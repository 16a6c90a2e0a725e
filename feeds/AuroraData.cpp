#include "feeds/AuroraData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

bool ContainsNoCase(std::string_view strText, std::string_view strWhat)
{
    auto it = std::search(strText.begin(), strText.end(), strWhat.begin(), strWhat.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != strText.end();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The forecast nests three deep (the object, "coordinates", a triple); a
// document nested deeper than this is not a forecast and is refused as soon
// as the parse reaches that depth.
constexpr int kMaxDepth = 8;

bool IsTextKey(std::string_view strKey)
{
    return EqualsNoCase(strKey, "Observation Time") || EqualsNoCase(strKey, "Forecast Time") ||
           EqualsNoCase(strKey, "Data Format") || EqualsNoCase(strKey, "type");
}

// Reads the forecast while it is parsed, straight into the block's grid: no
// tree of the document is built, so what a parse costs does not grow with
// the shape of the text (nested brackets, empty objects). The result is the
// one a walk of the parsed object gives: a repeated key counts with its last
// value, the texts are taken in the order of their keys, and a triple is an
// array of exactly three numbers (or booleans; fractions cut toward zero).
class CForecastReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit CForecastReader(CAuroraData::Grid& grid) : m_grid(grid) {}

    // The top-level members named like a text, by key; empty when the
    // member's last value is not a string.
    std::map<std::string, std::optional<std::string>> m_texts;
    bool m_bCoordinates = false; // the last "coordinates" member is an array
    std::size_t m_nEntries = 0;  // its entries, triples or not
    std::size_t m_nStored = 0;   // the triples of it that fell on the grid
    bool m_bTooDeep = false;

    bool null() override { return Scalar(nullptr, nullptr); }
    bool boolean(bool b) override
    {
        const long long n = b ? 1 : 0;
        return Scalar(&n, nullptr);
    }
    bool number_integer(number_integer_t n) override
    {
        const long long v = n;
        return Scalar(&v, nullptr);
    }
    bool number_unsigned(number_unsigned_t u) override
    {
        const long long v = u > 0x7fffffffULL ? 0x7fffffffLL : static_cast<long long>(u);
        return Scalar(&v, nullptr);
    }
    bool number_float(number_float_t d, const string_t&) override
    {
        if (!std::isfinite(d)) return Scalar(nullptr, nullptr);
        const long long v = static_cast<long long>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
        return Scalar(&v, nullptr);
    }
    bool string(string_t& str) override { return Scalar(nullptr, &str); }
    bool binary(binary_t&) override { return Scalar(nullptr, nullptr); }
    bool key(string_t& str) override
    {
        m_strKey = str;
        return true;
    }
    bool start_object(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class EKind { Top, Coordinates, Triple, Other };

    // Where the next value stands: null outside every container.
    const EKind* Inside() const { return m_nDepth > 0 ? &m_aeKinds[static_cast<std::size_t>(m_nDepth - 1)] : nullptr; }

    // A number (pn) or string (pstr), or a value that is neither.
    bool Scalar(const long long* pn, const std::string* pstr)
    {
        const EKind* pIn = Inside();
        if (!pIn) return false; // the document is not an object
        switch (*pIn) {
        case EKind::Top:
            Member(pstr, false);
            break;
        case EKind::Coordinates:
            ++m_nEntries;
            break;
        case EKind::Triple:
            Element(pn);
            break;
        case EKind::Other:
            break;
        }
        return true;
    }

    bool Open(bool bArray)
    {
        if (m_nDepth == kMaxDepth) {
            m_bTooDeep = true;
            return false;
        }
        const EKind* pIn = Inside();
        EKind eKind = EKind::Other;
        if (!pIn) {
            if (bArray) return false; // the document is not an object
            eKind = EKind::Top;
        } else if (*pIn == EKind::Top) {
            if (Member(nullptr, bArray)) eKind = EKind::Coordinates;
        } else if (*pIn == EKind::Coordinates) {
            ++m_nEntries;
            if (bArray) {
                eKind = EKind::Triple;
                m_nElements = 0;
                m_bTriple = true;
            }
        } else if (*pIn == EKind::Triple) {
            Element(nullptr);
        }
        m_aeKinds[static_cast<std::size_t>(m_nDepth++)] = eKind;
        return true;
    }

    bool Close()
    {
        if (m_aeKinds[static_cast<std::size_t>(--m_nDepth)] == EKind::Triple && m_bTriple && m_nElements == 3) {
            const long long nLon = m_anTriple[0], nLat = m_anTriple[1];
            if (nLon >= 0 && nLon <= 359 && nLat >= -90 && nLat <= 90) {
                m_grid[CAuroraData::Index(static_cast<int>(nLon), static_cast<int>(nLat))] =
                    static_cast<std::int32_t>(m_anTriple[2]);
                ++m_nStored;
            }
        }
        return true;
    }

    // A value of the top-level object under m_strKey; true when it is the
    // "coordinates" array, whose entries fill the grid. A repeated
    // "coordinates" starts the grid afresh.
    bool Member(const std::string* pstr, bool bArray)
    {
        if (m_strKey == "coordinates") {
            m_grid.fill(0);
            m_nEntries = m_nStored = 0;
            m_bCoordinates = bArray;
            return bArray;
        }
        if (IsTextKey(m_strKey)) m_texts[m_strKey] = pstr ? std::optional<std::string>(*pstr) : std::nullopt;
        return false;
    }

    // One element of a triple: a number (as an integer) or something else.
    void Element(const long long* pn)
    {
        if (m_nElements < 3) {
            if (pn)
                m_anTriple[m_nElements] = *pn;
            else
                m_bTriple = false;
        }
        ++m_nElements;
    }

    CAuroraData::Grid& m_grid;
    std::array<EKind, kMaxDepth> m_aeKinds{};
    int m_nDepth = 0;
    std::string m_strKey;
    std::array<long long, 3> m_anTriple{};
    std::size_t m_nElements = 0;
    bool m_bTriple = false;
};

} // namespace

bool CAuroraData::Parse(const CStringArray& aLines, const std::function<void(const std::string&)>& fnLog)
{
    return ParseText(CMyStringArray(aLines).Join("\n"), fnLog);
}

bool CAuroraData::ParseText(std::string_view strText, const std::function<void(const std::string&)>& fnLog,
                            std::string* pstrReason)
{
    auto Log = [&fnLog](const std::string& str) {
        if (fnLog) fnLog(str);
    };
    auto Fail = [pstrReason](const char* pszReason) {
        if (pstrReason) *pstrReason = pszReason;
    };
    m_strForecastTime.clear();
    m_strObservationTime.clear();
    m_strDataFormat.clear();
    m_grid.fill(0);

    const bool bStart = ContainsNoCase(strText, "Observation Time");
    const bool bEnd = ContainsNoCase(strText, "MultiPoint");
    if (!bStart || !bEnd) {
        Log("Aurora Data, Parsing " + std::to_string(strText.size()) + " chars");
        Log(std::string(13, ' ') + "Found start text \"Observation Time\", " + (bStart ? "Yes" : "No"));
        Log(std::string(13, ' ') + "Found end text   \"MultiPoint\", " + (bEnd ? "Yes" : "No"));
        Log(std::string(13, ' ') + "Invalid data");
        Log("-");
        Fail("The reply is not an aurora forecast");
        return false;
    }
    const std::string strChars = "Aurora Data, Parsing " + std::to_string(strText.size()) + " chars";
    CForecastReader reader(m_grid);
    if (!nlohmann::json::sax_parse(strText, &reader)) {
        m_grid.fill(0);
        if (reader.m_bTooDeep) {
            Log(strChars + ", failed: nested deeper than " + std::to_string(kMaxDepth) + " levels");
            Fail("The forecast is nested too deeply");
        } else {
            Log(strChars + ", failed");
            Fail("The forecast is not valid JSON");
        }
        return false;
    }
    for (const auto& [strKey, text] : reader.m_texts) {
        if (!text) continue;
        if (EqualsNoCase(strKey, "Observation Time"))
            m_strObservationTime = *text;
        else if (EqualsNoCase(strKey, "Forecast Time"))
            m_strForecastTime = *text;
        else if (EqualsNoCase(strKey, "Data Format"))
            m_strDataFormat = *text;
        else
            m_strType = *text;
    }
    if (reader.m_bCoordinates) {
        m_nRows = static_cast<int>(std::min<std::size_t>(reader.m_nEntries / kLongitudes, 1u << 30));
        m_bRowCopied = m_nRows > 180;
        if (m_bRowCopied) {
            bool bAnySet = false;
            for (int nLon = 0; nLon < kLongitudes && !bAnySet; ++nLon)
                bAnySet = m_grid[Index(nLon, -89)] != 0;
            if (bAnySet) {
                m_bRowCopied = false;
            } else {
                for (int nLon = 0; nLon < kLongitudes; ++nLon)
                    m_grid[Index(nLon, -89)] = m_grid[Index(nLon, -90)];
            }
        }
    }
    // Without a single point on the grid there is no forecast to show (the
    // coordinates missing, empty or all outside the grid).
    if (reader.m_nStored == 0) {
        Log(strChars + ", no usable coordinates");
        Fail("The forecast has no usable coordinates");
        return false;
    }
    return true;
}

void CAuroraCopy::Take(const CAuroraData& data)
{
    grid = data.m_grid;
    bValid = true;
    bRowCopied = data.m_bRowCopied;
    ++nUpdates;
    strForecastTime = data.m_strForecastTime;
    strObservationTime = data.m_strObservationTime;
}
