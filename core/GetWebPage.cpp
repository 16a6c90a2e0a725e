/*
 * Builds an HTTP GET from the object's URL, user agent and limit fields, runs it through HttpGet
 * and keeps the status, the body and, when m_bSplitLines is set, its lines, or else a reason. The
 * constructor cleans the three user-agent extras once. GetPage rebuilds the request on each call,
 * so limits changed between calls take effect. Each object aborts on one process-wide closing flag
 * unless m_pClosing is replaced.
 */
#include "core/GetWebPage.h"

#include <algorithm>

#include "TerravaneVersion.h"
#include "core/Closing.h"
#include "platform/net/HttpClient.h"

// A function-local static, so every object shares one flag, made on first use; the constructor
// stores its address and GetPage passes it as each request's abort flag.
std::atomic<bool>& GetClosingFlag()
{
    static std::atomic<bool> bClosing{false};
    return bClosing;
}

namespace {

// Control characters would break the header line: they are dropped.
std::string Clean(const char* psz)
{
    std::string str;
    // A null pointer reads as an empty text; bytes 0x80 and above pass, so UTF-8 sequences
    // survive.
    for (const char* p = psz ? psz : ""; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) str += *p;
    return str;
}

} // namespace

CGetWebPage::CGetWebPage(std::string strUrl, const char* pszExtra1, const char* pszExtra2, const char* pszExtra3)
    : m_strURL(std::move(strUrl)), m_strAgent1(Clean(pszExtra1)), m_strAgent2(Clean(pszExtra2)),
      m_strAgent3(Clean(pszExtra3)), m_pClosing(&GetClosingFlag())
{
}

std::string CGetWebPage::MakeUserAgent(const std::string& strExtra1, const std::string& strExtra2,
                                       const std::string& strExtra3)
{
    std::string strAgent = TV_PROGRAM_NAME "/" TV_VERSION;
    // The later extras appear only with the first: extras "a", "", "" give "(a,,)" after the
    // version, while an empty first extra drops all three.
    if (!strExtra1.empty()) strAgent += "(" + strExtra1 + "," + strExtra2 + "," + strExtra3 + ")";
    TruncateUtf8(strAgent, 255);
    return strAgent;
}

std::string CGetWebPage::GetUserAgent() const
{
    return MakeUserAgent(m_strAgent1, m_strAgent2, m_strAgent3);
}

std::size_t CGetWebPage::CountLines(std::string_view strText)
{
    if (strText.empty()) return 0;
    // The newlines plus one: "a\nb\n" has two newlines and so three lines, the last one empty, as
    // SplitLines makes them.
    return static_cast<std::size_t>(std::count(strText.begin(), strText.end(), '\n')) + 1;
}

void CGetWebPage::SplitLines(std::string_view strText, CStringArray& aLines)
{
    aLines.clear();
    if (strText.empty()) return;
    aLines.reserve(CountLines(strText));
    std::size_t nStart = 0;
    for (;;) {
        const std::size_t n = strText.find('\n', nStart);
        if (n == std::string_view::npos) {
            aLines.emplace_back(strText.substr(nStart));
            break;
        }
        aLines.emplace_back(strText.substr(nStart, n - nStart));
        nStart = n + 1;
    }
}

bool CGetWebPage::GetPage(int nMaxReads)
{
    // Everything is reset first, so a failed call never leaves text, lines or a status from an
    // earlier call.
    m_strText.clear();
    m_strError.clear();
    m_aLines.clear();
    m_nStatus = 0;

    SHttpRequest req;
    req.strUrl = m_strURL;
    req.strUserAgent = GetUserAgent();
    req.aHeaders = {"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"};
    req.nConnectTimeoutMs = m_nConnectTimeoutMs;
    req.nStallTimeoutMs = m_nStallTimeoutMs;
    req.nLowSpeedBytesPerSec = m_nLowSpeedBytesPerSec;
    req.nLowSpeedTimeS = m_nLowSpeedTimeS;
    req.nTotalTimeoutMs = m_nTotalTimeoutMs;
    req.nMaxBodyBytes = m_nMaxBytes;
    // Only nMaxReads 1 sets an early stop; every other value passes 0.
    req.nStopAfterBytes = nMaxReads == 1 ? 1023 : 0;
    req.pAbort = m_pClosing;

    SHttpResponse resp = HttpGet(req);
    m_nStatus = resp.nStatus;
    if (!resp.bOk) {
        m_strError = resp.strError;
        return false;
    }
    if (m_bBodyRequired && resp.strBody.empty()) {
        m_strError = "The server sent an empty page.";
        return false;
    }
    if (m_bSplitLines) {
        // Refused before a single line is made.
        const std::size_t nLines = CountLines(resp.strBody);
        // A body of 200000 newlines is refused here without building 200001 strings.
        if (nLines > m_nMaxLines) {
            m_strError = "The page has " + std::to_string(nLines) + " lines, more than the " +
                         std::to_string(m_nMaxLines) + " expected.";
            return false;
        }
        SplitLines(resp.strBody, m_aLines);
    }
    // The body is moved only on success, after the lines were split from it, so every failure
    // leaves m_strText empty.
    m_strText = std::move(resp.strBody);
    return true;
}
