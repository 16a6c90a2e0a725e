/*
 * Keeps the latest failure of each download kind behind one mutex and turns a failure into display
 * text. Failed and Succeeded write. Get copies the entry out under the lock, so readers never hold
 * a reference into the shared array. The text functions work on such a copy and take no lock.
 */
#include "core/DownloadFailures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

void CDownloadFailures::Failed(EDownload eWhich, const std::string& strReason, std::int64_t tNow)
{
    std::lock_guard lock(m_cs);
    // at() throws for EDownload::Count or any value outside the array.
    auto& failure = m_aFailures.at(static_cast<size_t>(eWhich));
    // A repeated failure keeps the run's start time and only replaces the reason. The first
    // failure after a success or Clear starts the run at tNow.
    const std::int64_t tSince = failure ? failure->tSince : tNow;
    failure = SDownloadFailure{strReason.empty() ? std::string("unknown error") : strReason, tSince};
}

void CDownloadFailures::Succeeded(EDownload eWhich)
{
    std::lock_guard lock(m_cs);
    m_aFailures.at(static_cast<size_t>(eWhich)).reset();
}

std::optional<SDownloadFailure> CDownloadFailures::Get(EDownload eWhich) const
{
    std::lock_guard lock(m_cs);
    return m_aFailures.at(static_cast<size_t>(eWhich));
}

void CDownloadFailures::Clear()
{
    std::lock_guard lock(m_cs);
    for (auto& failure : m_aFailures)
        failure.reset();
}

CDownloadFailures& GetDownloadFailures()
{
    static CDownloadFailures s_failures;
    return s_failures;
}

namespace {

// "05:12", or "14-Dec 05:12" when tSince lies on an earlier day than tNow.
std::string SinceText(std::int64_t tSinceUtc, std::int64_t tNowUtc)
{
    static const char* const apszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t tSince = static_cast<std::time_t>(tSinceUtc);
    const std::time_t tToday = static_cast<std::time_t>(tNowUtc);
    std::tm tmSince{}, tmNow{};
    gmtime_r(&tSince, &tmSince);
    gmtime_r(&tToday, &tmNow);
    char sz[32];
    if (tmSince.tm_year != tmNow.tm_year || tmSince.tm_yday != tmNow.tm_yday)
        std::snprintf(sz, sizeof sz, "%02d-%s %02d:%02d", tmSince.tm_mday, apszMonth[tmSince.tm_mon % 12],
                      tmSince.tm_hour, tmSince.tm_min);
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d", tmSince.tm_hour, tmSince.tm_min);
    return sz;
}

// The reason is outside text: one line of it, bounded.
std::string ReasonText(const std::string& strReason)
{
    // Keeps at most 120 characters and turns every control character, line breaks included, into a
    // blank, so the reason stays on one line.
    std::string str = strReason.substr(0, 120);
    for (char& ch : str)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    return str;
}

} // namespace

std::string DownloadFailureText(const SDownloadFailure& failure, std::int64_t tNow)
{
    return "No data: download failed since " + SinceText(failure.tSince, tNow) + " UTC (" +
           ReasonText(failure.strReason) + ")";
}

std::vector<std::string> DownloadFailureLines(const SDownloadFailure& failure, std::int64_t tNow, size_t nWidth)
{
    std::vector<std::string> a = {"No data: download failed", "since " + SinceText(failure.tSince, tNow) + " UTC"};
    nWidth = std::max<size_t>(nWidth, 8);
    std::string strRest = ReasonText(failure.strReason);
    while (!strRest.empty()) {
        size_t nCut = strRest.size();
        if (nCut > nWidth) {
            // The cut falls at the last blank at or before nWidth, else hard at nWidth. With width
            // 10, "Could not resolve host: x" gives "Could not", "resolve" and "host: x". Leading
            // blanks of the rest are dropped, so a rest that holds only blanks ends the loop.
            const size_t nBlank = strRest.rfind(' ', nWidth);
            nCut = nBlank != std::string::npos && nBlank > 0 ? nBlank : nWidth;
        }
        a.push_back(strRest.substr(0, nCut));
        strRest.erase(0, nCut);
        strRest.erase(0, strRest.find_first_not_of(' '));
    }
    return a;
}
