/*
 * Fetches one URL with libcurl, loaded on first use into a table of function pointers that later
 * calls and the handle deleters share. HttpGet sets up one easy handle, runs it through a multi
 * handle and, between waits of up to 50 ms, checks the abort flag and how long ago the callbacks
 * last saw data. The write callback fills the body under the request's caps and ends the transfer
 * by returning 0, which libcurl reports as a write error. HttpGet then sorts the outcome in a
 * fixed order: abort, stall, size, libcurl error, HTTP status.
 */
#include "platform/net/HttpClient.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "platform/dynlib/SharedLibrary.h"

namespace {

// libcurl and the TLS, Kerberos, LDAP, ... libraries it needs are loaded by
// the first download, not at start.
struct SCurl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Null, with the reason, when libcurl cannot be loaded.
const SCurl* Curl(std::string* pstrError)
{
    // Function-local statics: the table outlives every handle, so the deleters below can call
    // Curl(nullptr) once HttpGet has had a non-null table.
    static SCurl curl;
    static dynlib::CLibraryOnce library(TV_CURL_SONAME);
    using dynlib::Symbol;
    std::string strError;
    if (!library.Load(
            {Symbol("curl_global_init", curl.global_init), Symbol("curl_easy_init", curl.easy_init),
             Symbol("curl_easy_cleanup", curl.easy_cleanup), Symbol("curl_easy_setopt", curl.easy_setopt),
             Symbol("curl_easy_getinfo", curl.easy_getinfo), Symbol("curl_easy_strerror", curl.easy_strerror),
             Symbol("curl_multi_init", curl.multi_init), Symbol("curl_multi_cleanup", curl.multi_cleanup),
             Symbol("curl_multi_add_handle", curl.multi_add_handle),
             Symbol("curl_multi_remove_handle", curl.multi_remove_handle),
             Symbol("curl_multi_perform", curl.multi_perform), Symbol("curl_multi_poll", curl.multi_poll),
             Symbol("curl_multi_info_read", curl.multi_info_read), Symbol("curl_multi_strerror", curl.multi_strerror),
             Symbol("curl_slist_append", curl.slist_append), Symbol("curl_slist_free_all", curl.slist_free_all)},
            &strError)) {
        if (pstrError) *pstrError = "Cannot start a download: " + strError;
        return nullptr;
    }
    // The global initialisation runs once, on the first successful load; later calls skip it
    // through the static's initialiser.
    static const bool bInitialised = curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)bInitialised;
    return &curl;
}

// Shared by both callbacks and the polling loop in HttpGet: the callbacks fill the body and stamp
// the time of the last data, and the loop reads that time.
struct SWriteState {
    const SHttpRequest* pRequest = nullptr;
    SHttpResponse* pResponse = nullptr;
    bool bTooLarge = false;
    std::chrono::steady_clock::time_point tLastData;
};

size_t WriteCallback(char* pData, size_t nSize, size_t nCount, void* pUser)
{
    auto* pState = static_cast<SWriteState*>(pUser);
    const std::size_t nBytes = nSize * nCount;
    std::string& body = pState->pResponse->strBody;
    const SHttpRequest& req = *pState->pRequest;
    pState->tLastData = std::chrono::steady_clock::now();
    // Example: nStopAfterBytes 100, 90 bytes held, a 30-byte chunk: 10 more bytes are appended,
    // bTruncated is set, and returning fewer bytes than offered makes libcurl end with
    // CURLE_WRITE_ERROR, which HttpGet accepts as success when bTruncated is set.
    if (req.nStopAfterBytes > 0 && body.size() + nBytes >= req.nStopAfterBytes) {
        body.append(pData, req.nStopAfterBytes - body.size());
        pState->pResponse->bTruncated = true;
        return 0; // stop the transfer
    }
    // Going over the cap sets bTooLarge, so HttpGet reports the size rather than libcurl's write
    // error.
    if (body.size() + nBytes > req.nMaxBodyBytes) {
        pState->bTooLarge = true;
        return 0;
    }
    // Growing by doubling, but never past the cap: the body's buffer stays
    // within the cap whatever the server sends.
    if (body.size() + nBytes > body.capacity())
        body.reserve(std::min(std::max(body.size() + nBytes, body.capacity() * 2), req.nMaxBodyBytes));
    body.append(pData, nBytes);
    return nBytes;
}

// Header bytes count as activity for the stall time-out too.
size_t HeaderCallback(char*, size_t nSize, size_t nCount, void* pUser)
{
    static_cast<SWriteState*>(pUser)->tLastData = std::chrono::steady_clock::now();
    return nSize * nCount;
}

struct SCurlEasyDeleter {
    // Curl(nullptr) hands back the table already loaded; each deleter runs only on a handle
    // created after a successful load.
    void operator()(CURL* p) const { Curl(nullptr)->easy_cleanup(p); }
};
struct SCurlMultiDeleter {
    void operator()(CURLM* p) const { Curl(nullptr)->multi_cleanup(p); }
};
struct SSlistDeleter {
    void operator()(curl_slist* p) const { Curl(nullptr)->slist_free_all(p); }
};

} // namespace

const char* AllowedRedirectProtocols(std::string_view strUrl)
{
    // Case-insensitive prefix test; a URL shorter than eight characters counts as plain http.
    const bool bHttps = strUrl.size() >= 8 && strncasecmp(strUrl.data(), "https://", 8) == 0;
    return bHttps ? "https" : "http,https";
}

SHttpResponse HttpGet(const SHttpRequest& req)
{
    SHttpResponse resp;
    const SCurl* pCurl = Curl(&resp.strError);
    if (!pCurl) return resp;
    const SCurl& curl = *pCurl;
    std::unique_ptr<CURL, SCurlEasyDeleter> easy(curl.easy_init());
    std::unique_ptr<CURLM, SCurlMultiDeleter> multi(curl.multi_init());
    if (!easy || !multi) {
        resp.strError = "Cannot start a download (out of memory).";
        return resp;
    }
    SWriteState state;
    state.pRequest = &req;
    state.pResponse = &resp;
    state.tLastData = std::chrono::steady_clock::now();

    std::unique_ptr<curl_slist, SSlistDeleter> headers;
    for (const auto& h : req.aHeaders) {
        // curl_slist_append returns the list's head, or null on failure with the list unchanged;
        // the head is released before the reset so that unique_ptr does not free the same list it
        // is handed back.
        curl_slist* p = curl.slist_append(headers.get(), h.c_str());
        if (p) {
            (void)headers.release();
            headers.reset(p);
        }
    }
    // libcurl writes its message here during the transfer, so the buffer lives in this frame until
    // the result is read below.
    char szError[CURL_ERROR_SIZE] = {};
    CURL* e = easy.get();
    curl.easy_setopt(e, CURLOPT_URL, req.strUrl.c_str());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, AllowedRedirectProtocols(req.strUrl));
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.nMaxRedirects > 0 ? 1L : 0L);
    curl.easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(req.nMaxRedirects));
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy string makes libcurl use no proxy, including one set in the environment.
    curl.easy_setopt(e, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its time-outs, which matters when downloads run on
    // several threads.
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, req.nConnectTimeoutMs);
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, req.nTotalTimeoutMs);
    if (req.nLowSpeedTimeS > 0) {
        curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, req.nLowSpeedBytesPerSec);
        curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, req.nLowSpeedTimeS);
    }
    if (req.nStopAfterBytes == 0) // a long resource is fine when only its start is read
        curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.nMaxBodyBytes));
    // An empty string asks for every encoding libcurl supports and has it decode the body before
    // the write callback sees it.
    curl.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl.easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (!req.strUserAgent.empty()) curl.easy_setopt(e, CURLOPT_USERAGENT, req.strUserAgent.c_str());
    if (headers) curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &state);
    curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl.easy_setopt(e, CURLOPT_HEADERDATA, &state);
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, szError);

    curl.multi_add_handle(multi.get(), e);
    CURLcode nResult = CURLE_OK;
    bool bDone = false;
    bool bStalled = false;
    // Each pass runs libcurl until it would block, collects finished transfers, then checks abort
    // and stall before waiting for socket activity; abort is checked again after the wait, so a
    // flag set during it ends the loop without another transfer step.
    while (!bDone) {
        int nRunning = 0;
        const CURLMcode mc = curl.multi_perform(multi.get(), &nRunning);
        if (mc != CURLM_OK) {
            resp.strError = curl.multi_strerror(mc);
            curl.multi_remove_handle(multi.get(), e);
            return resp;
        }
        int nMsgs = 0;
        while (CURLMsg* pMsg = curl.multi_info_read(multi.get(), &nMsgs)) {
            if (pMsg->msg == CURLMSG_DONE) {
                nResult = pMsg->data.result;
                bDone = true;
            }
        }
        // nRunning reaching 0 without a DONE message leaves nResult at CURLE_OK, so the status
        // checks below decide.
        if (bDone || nRunning == 0) break;
        if (req.pAbort && req.pAbort->load()) {
            resp.bAborted = true;
            break;
        }
        // tLastData starts at setup and moves on every header or body chunk: with nStallTimeoutMs
        // 10000, a server silent for 10.05 s is given up even when the total time-out is far off.
        const auto tIdle = std::chrono::steady_clock::now() - state.tLastData;
        if (tIdle > std::chrono::milliseconds(req.nStallTimeoutMs)) {
            bStalled = true;
            break;
        }
        curl.multi_poll(multi.get(), nullptr, 0, 50, nullptr);
        if (req.pAbort && req.pAbort->load()) {
            resp.bAborted = true;
            break;
        }
    }

    // Status, final URL and content type are filled in for failures too; nStatus stays 0 when no
    // response line arrived.
    long nStatus = 0;
    curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &nStatus);
    resp.nStatus = nStatus;
    const char* pszUrl = nullptr;
    if (curl.easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &pszUrl) == CURLE_OK && pszUrl) resp.strEffectiveUrl = pszUrl;
    const char* pszType = nullptr;
    if (curl.easy_getinfo(e, CURLINFO_CONTENT_TYPE, &pszType) == CURLE_OK && pszType) resp.strContentType = pszType;
    curl.multi_remove_handle(multi.get(), e);

    if (resp.bAborted) {
        resp.strError = "The download was stopped because the program is closing.";
        return resp;
    }
    if (bStalled) {
        char szText[128];
        std::snprintf(szText, sizeof szText, "No data arrived for %.1f s; the download was given up.",
                      static_cast<double>(req.nStallTimeoutMs) / 1000.0);
        resp.strError = szText;
        return resp;
    }
    if (state.bTooLarge || nResult == CURLE_FILESIZE_EXCEEDED) {
        resp.strError = "The download is larger than " + std::to_string(req.nMaxBodyBytes) + " bytes.";
        return resp;
    }
    // A write error caused by the nStopAfterBytes stop is the expected end of a partial read, not
    // a failure.
    if (nResult != CURLE_OK && !(nResult == CURLE_WRITE_ERROR && resp.bTruncated)) {
        resp.strError = szError[0] ? szError : curl.easy_strerror(nResult);
        return resp;
    }
    if (nStatus >= 400) {
        resp.strError = "The server answered with HTTP status " + std::to_string(nStatus) + ".";
        return resp;
    }
    // With redirects followed, a 3xx as the final status means the redirect limit was hit or there
    // was no target to follow; with nMaxRedirects 0, any redirect ends here.
    if (nStatus >= 300) {
        resp.strError =
            "Too many redirections, or a redirection without a target (HTTP status " + std::to_string(nStatus) + ").";
        return resp;
    }
    resp.bOk = true;
    return resp;
}
