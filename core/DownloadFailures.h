#pragma once
// Why a panel or dialog has no data: the failure of the last download of
// each kind of data, kept until a download of that kind succeeds. The
// download worker records; the panels and dialogs read, and say so where
// they would otherwise show nothing (no data, since when, the reason).
// Any thread; every call takes the one lock.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class EDownload { DGD, DSD, DST, WWV, Aurora, Satellites, Count };

struct SDownloadFailure {
    std::string strReason;  // the download's error, e.g. "Could not resolve host: ..."
    std::int64_t tSince = 0; // UTC seconds of the first failure after the last success
};

class CDownloadFailures {
public:
    // A failed download at tNow (UTC seconds): the reason is the latest one,
    // the time the first of an unbroken run of failures.
    void Failed(EDownload eWhich, const std::string& strReason, std::int64_t tNow);
    void Succeeded(EDownload eWhich);
    std::optional<SDownloadFailure> Get(EDownload eWhich) const;
    void Clear();

private:
    mutable std::mutex m_cs;
    std::array<std::optional<SDownloadFailure>, static_cast<size_t>(EDownload::Count)> m_aFailures;
};

// The program's record.
CDownloadFailures& GetDownloadFailures();

// "No data: download failed since 05:12 UTC (Could not resolve host: x)"
// with the time in UTC, hours and minutes, and the date in front ("14-Dec
// 05:12 UTC") when the failure began on an earlier day than tNow.
std::string DownloadFailureText(const SDownloadFailure& failure, std::int64_t tNow);

// The same text for a panel: "No data: download failed", "since 05:12 UTC",
// then the reason in lines of at most nWidth characters (broken at blanks
// where it can be).
std::vector<std::string> DownloadFailureLines(const SDownloadFailure& failure, std::int64_t tNow, size_t nWidth);
