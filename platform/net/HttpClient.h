#pragma once
// One HTTP or HTTPS GET over libcurl, synchronous on the calling thread.
//
// Safe defaults: only http and https (also for redirects, at most
// nMaxRedirects of them), TLS peers and host names verified, no proxy, a
// connect time-out, a stall time-out (no data for that long), a slow-transfer
// limit (less than nLowSpeedBytesPerSec for nLowSpeedTimeS seconds: a server
// that drips a byte now and then), a total time-out, a cap on the body as
// delivered (after decompression, so a small compressed reply cannot grow
// past it), and an abort flag checked at least every 50 ms. An HTTP status of
// 400 or more is a failure.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SHttpRequest {
    std::string strUrl;
    std::string strUserAgent;
    std::vector<std::string> aHeaders; // e.g. "Accept: */*"
    long nConnectTimeoutMs = 10000;
    long nStallTimeoutMs = 10000;                      // longest wait without receiving a byte
    long nLowSpeedBytesPerSec = 1024;                  // slower than this ...
    long nLowSpeedTimeS = 15;                          // ... for this long is a failure (0: no limit)
    long nTotalTimeoutMs = 300000;                     // the whole transfer
    std::size_t nMaxBodyBytes = std::size_t(64) << 20; // a longer (decompressed) body is a failure
    std::size_t nStopAfterBytes = 0;                   // > 0: read only this much, then stop (not a failure)
    int nMaxRedirects = 5;
    const std::atomic<bool>* pAbort = nullptr; // set: the transfer stops, a failure
};

struct SHttpResponse {
    bool bOk = false;        // completed with a status below 400
    long nStatus = 0;        // the final HTTP status, 0 when none arrived
    bool bAborted = false;   // the abort flag stopped it
    bool bTruncated = false; // stopped at nStopAfterBytes
    std::string strBody;     // the bytes received (also with an error status)
    std::string strError;    // why it failed; empty on success
    std::string strEffectiveUrl;
    std::string strContentType;
};

// The schemes a redirect may lead to: a download that starts encrypted
// stays encrypted (https only); a plain one may go to http or https.
const char* AllowedRedirectProtocols(std::string_view strUrl);

SHttpResponse HttpGet(const SHttpRequest& request);
