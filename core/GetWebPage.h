#pragma once
// Fetches one resource over HTTP or HTTPS, synchronously, and hands back its
// text whole and split into lines.
//
// The user agent is "Terravane/<version>", followed, when the first extra is
// not empty, by "(extra1,extra2,extra3)". Connect and stall time-outs are
// 10 s; the request asks for a fresh copy ("Accept: */*", no cache). Reading
// stops within 100 ms of the closing flag being set.
//
// GetPage returns false, with a reason in m_strError and no text, when the
// page cannot be fetched: no connection, an HTTP status of 400 or more, too
// many or bad redirects, a stall, a slow transfer or the total time-out, a
// body over m_nMaxBytes (as delivered, after decompression) or of more than
// m_nMaxLines lines, closing, or (with m_bBodyRequired) an empty body.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/MyString.h"

class CGetWebPage {
public:
    explicit CGetWebPage(std::string strUrl, const char* pszExtra1 = nullptr, const char* pszExtra2 = nullptr,
                         const char* pszExtra3 = nullptr);
    virtual ~CGetWebPage() = default;

    // nMaxReads 1 reads only the first 1023 bytes (a quick look); any other
    // value reads the whole resource.
    bool GetPage(int nMaxReads = 999999);

    std::string GetUserAgent() const;
    static std::string MakeUserAgent(const std::string& strExtra1, const std::string& strExtra2,
                                     const std::string& strExtra3);
    // Splits at every LF; a CR before it stays at the end of its line; a
    // non-empty text ending in LF gives a last, empty line.
    static void SplitLines(std::string_view strText, CStringArray& aLines);
    // The number of lines SplitLines gives, counted without splitting.
    static std::size_t CountLines(std::string_view strText);

    // Results. The text holds the bytes as received (UTF-8 for the program's
    // sources; repair with RepairUtf8 where a source may send otherwise).
    std::string m_strText;
    CStringArray m_aLines;
    std::string m_strError;
    long m_nStatus = 0;

    std::string m_strURL;
    std::string m_strAgent1;
    std::string m_strAgent2;
    std::string m_strAgent3;

    // Limits; callers may change them before GetPage. Each line costs a
    // string whatever its length, so the lines are bounded apart from the
    // bytes; a caller that parses the text whole clears m_bSplitLines and
    // gets no lines.
    bool m_bBodyRequired = false;
    bool m_bSplitLines = true;
    std::size_t m_nMaxBytes = std::size_t(64) << 20;
    std::size_t m_nMaxLines = 100000;
    long m_nConnectTimeoutMs = 10000;
    long m_nStallTimeoutMs = 10000;
    long m_nLowSpeedBytesPerSec = 1024; // slower than this for m_nLowSpeedTimeS seconds gives up
    long m_nLowSpeedTimeS = 15;
    long m_nTotalTimeoutMs = 300000;
    const std::atomic<bool>* m_pClosing; // the program's closing flag unless replaced
};
