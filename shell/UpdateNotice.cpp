/*
 * Parses the update status text into a version and a link, and compares dotted version strings.
 * Parsing logs every line it reads. The small helpers do case-insensitive prefix tests and split
 * versions into four numeric parts, which CompareVersions and IsNewerVersion use.
 */
#include "shell/UpdateNotice.h"

#include <array>
#include <cctype>

#include "core/AppLog.h"

namespace {

// The unsigned char cast keeps tolower defined for bytes above 127.
std::string Lower(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
}

// Only the text is lowered, so pszPrefix must already be lower case.
bool StartsWithNoCase(const std::string& str, const char* pszPrefix)
{
    const std::string strPrefix(pszPrefix);
    return str.size() >= strPrefix.size() && Lower(str.substr(0, strPrefix.size())) == strPrefix;
}

// Splits at dots into at most four parts; for example "2.10b.3" gives {2, 10, 3, 0} and "" gives
// {0, 0, 0, 0}. With "i <= size", a trailing dot yields one more part of 0.
std::array<unsigned long long, 4> VersionParts(const std::string& str)
{
    std::array<unsigned long long, 4> an{};
    size_t nPart = 0;
    size_t i = 0;
    while (nPart < an.size() && i <= str.size()) {
        // find returns npos when no dot is left; min turns that into the end of the text.
        const size_t nEnd = std::min(str.find('.', i), str.size());
        unsigned long long n = 0;
        for (size_t j = i; j < nEnd && std::isdigit(static_cast<unsigned char>(str[j])); ++j) {
            n = n * 10 + static_cast<unsigned>(str[j] - '0');
            // After the cap is passed, further digits are ignored, so a part keeps roughly its
            // first ten digits.
            if (n > 1000000000ULL) // far past any version: no overflow
                break;
        }
        an[nPart++] = n;
        i = nEnd + 1;
    }
    return an;
}

} // namespace

SUpdateNotice ParseUpdateNotice(const std::string& strText)
{
    SUpdateNotice notice;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        // When the last line has no line feed, nStart goes past the end and the loop stops, so a
        // final line feed adds no empty line.
        nStart = nEnd + 1;
        AppLog("Update: %s", strLine.c_str());
        // Also drops the "\r" of CRLF line ends.
        while (!strLine.empty() && std::isspace(static_cast<unsigned char>(strLine.back())))
            strLine.pop_back();
        if (StartsWithNoCase(strLine, "@version="))
            notice.strVersion = Lower(strLine.substr(strLine.find('=') + 1));
        else if (StartsWithNoCase(strLine, "@link="))
            notice.strLink = strLine.substr(strLine.find('=') + 1);
    }
    AppLog("-");
    return notice;
}

int CompareVersions(const std::string& strA, const std::string& strB)
{
    const auto a = VersionParts(strA);
    const auto b = VersionParts(strB);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

bool IsNewerVersion(const SUpdateNotice& notice, const std::string& strProgramVersion)
{
    return notice.IsAvailable() && CompareVersions(notice.strVersion, strProgramVersion) > 0;
}

bool IsWebLink(const std::string& strLink)
{
    size_t nHost = 0;
    if (StartsWithNoCase(strLink, "https://"))
        nHost = 8;
    else if (StartsWithNoCase(strLink, "http://"))
        nHost = 7;
    else
        return false;
    if (nHost >= strLink.size() || strLink[nHost] == '/') return false;
    // Bytes of 0x80 and above pass this test.
    for (char c : strLink)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}
