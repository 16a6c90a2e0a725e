// The record of failed downloads and the text the panels show for it.
#include <gtest/gtest.h>

#include "core/DownloadFailures.h"

TEST(DownloadFailures, KeepsTheFirstTimeAndTheLatestReasonUntilASuccess)
{
    CDownloadFailures failures;
    // Get returns an empty result until a failure is recorded for that kind.
    EXPECT_FALSE(failures.Get(EDownload::Aurora));
    const std::int64_t t0 = 1765690320; // 2025-12-14 05:32:00 UTC
    failures.Failed(EDownload::Aurora, "Could not resolve host: a", t0);
    // A second failure in the same run keeps tSince from the first call but replaces the reason.
    failures.Failed(EDownload::Aurora, "Connection refused", t0 + 600);
    const auto failure = failures.Get(EDownload::Aurora);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->tSince, t0);
    EXPECT_EQ(failure->strReason, "Connection refused");
    EXPECT_FALSE(failures.Get(EDownload::WWV)) << "kinds are kept apart";
    // Succeeded clears the kind, so the next failure starts a new run with its own start time.
    failures.Succeeded(EDownload::Aurora);
    EXPECT_FALSE(failures.Get(EDownload::Aurora));
    // An empty reason is stored as the text unknown error.
    failures.Failed(EDownload::Aurora, "", t0 + 900);
    EXPECT_EQ(failures.Get(EDownload::Aurora)->tSince, t0 + 900) << "a new run of failures starts anew";
    EXPECT_EQ(failures.Get(EDownload::Aurora)->strReason, "unknown error");
}

TEST(DownloadFailures, TextSaysNoDataSinceWhenAndWhy)
{
    const std::int64_t t0 = 1765690320; // 2025-12-14 05:32:00 UTC
    // Within the same day the text shows the time alone; a day later it adds day and month. The
    // carriage return and line feed each become a blank, which gives the two blanks in the second
    // case.
    EXPECT_EQ(DownloadFailureText({"Could not resolve host: x", t0}, t0 + 60),
              "No data: download failed since 05:32 UTC (Could not resolve host: x)");
    EXPECT_EQ(DownloadFailureText({"refused\r\nagain", t0}, t0 + 86400),
              "No data: download failed since 14-Dec 05:32 UTC (refused  again)");
}

TEST(DownloadFailures, PanelLinesBreakTheReasonAtBlanks)
{
    const std::int64_t t0 = 1765690320; // 2025-12-14 05:32:00 UTC
    // The fixed prefix lines stay whole even though the first is longer than the width of 20. The
    // reason is broken at blanks into pieces of at most 20 characters, and a word with no blank is
    // cut at the width, as the second case shows at width 8.
    EXPECT_EQ(DownloadFailureLines({"Could not resolve host: services.example", t0}, t0, 20),
              (std::vector<std::string>{"No data: download failed", "since 05:32 UTC", "Could not resolve",
                                        "host:", "services.example"}));
    EXPECT_EQ(DownloadFailureLines({"abcdefghijkl", t0}, t0, 8),
              (std::vector<std::string>{"No data: download failed", "since 05:32 UTC", "abcdefgh", "ijkl"}));
}
