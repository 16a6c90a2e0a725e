#include "core/DownloadFailures.h"

#include <ctime>

void CDownloadFailures::Failed(EDownload eWhich, const std::string& strReason, std::int64_t tNow)
{
    std::lock_guard lock(m_cs);
    auto& failure = m_aFailures.at(static_cast<size_t>(eWhich));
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

std::string DownloadFailureText(const SDownloadFailure& failure, std::int64_t tNow)
{
    static const char* const apszMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t tSince = static_cast<std::time_t>(failure.tSince);
    const std::time_t tToday = static_cast<std::time_t>(tNow);
    std::tm tmSince{}, tmNow{};
    gmtime_r(&tSince, &tmSince);
    gmtime_r(&tToday, &tmNow);
    char sz[32];
    if (tmSince.tm_year != tmNow.tm_year || tmSince.tm_yday != tmNow.tm_yday)
        std::snprintf(sz, sizeof sz, "%02d-%s %02d:%02d", tmSince.tm_mday, apszMonth[tmSince.tm_mon % 12],
                      tmSince.tm_hour, tmSince.tm_min);
    else
        std::snprintf(sz, sizeof sz, "%02d:%02d", tmSince.tm_hour, tmSince.tm_min);
    // The reason is outside text: one line of it, bounded.
    std::string strReason = failure.strReason.substr(0, 120);
    for (char& ch : strReason)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    return std::string("No data: download failed since ") + sz + " UTC (" + strReason + ")";
}
