#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, started by a
// test itself. Each request gets the reply of its path (or of the handler);
// replies can stall, drip slowly or lie about their length, to test clients
// against misbehaving servers. Every connection closes after one reply.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tvtest {

struct SHttpReply {
    int nStatus = 200;
    std::string strReason = "OK";
    std::vector<std::pair<std::string, std::string>> aHeaders;
    std::string strBody;
    bool bContentLength = true;                       // send "Content-Length" (of strBody, or nClaimedLength)
    long long nClaimedLength = -1;                    // >= 0: claim this length instead
    std::size_t nStallAfterBytes = std::string::npos; // send this much of the body, then hold the line
    int nDripDelayMs = 0;                             // > 0: send the body one byte at a time with this pause

    static SHttpReply Text(std::string strBody, int nStatus = 200, std::string strReason = "OK");
    // A body sent gzip-compressed ("Content-Encoding: gzip"): nRepeat copies
    // of the text, compressed piece by piece, so a large bomb costs no large
    // buffer here.
    static SHttpReply Gzipped(std::string_view strText, std::size_t nRepeat = 1);
    static SHttpReply Redirect(const std::string& strLocation, int nStatus = 302);
};

struct SHttpRequestSeen {
    std::string strMethod;
    std::string strTarget;                                // path and query
    std::string strHeaders;                               // the raw header lines
    std::string Header(const std::string& strName) const; // value of a header, case-insensitive
};

class CLocalHttpServer {
public:
    CLocalHttpServer();
    ~CLocalHttpServer();
    CLocalHttpServer(const CLocalHttpServer&) = delete;
    CLocalHttpServer& operator=(const CLocalHttpServer&) = delete;

    int GetPort() const { return m_nPort; }
    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& strPath) const;

    // The reply for a path (query included when given); other paths get 404.
    void AddRoute(const std::string& strPath, SHttpReply reply);
    // Overrides the routes when set.
    void SetHandler(std::function<SHttpReply(const SHttpRequestSeen&)> fnHandler);

    std::vector<SHttpRequestSeen> GetRequests() const;
    // Connections that are still open (a stalled reply holds one).
    int GetOpenConnections() const { return m_nOpen.load(); }

    // Stops accepting, ends stalled replies and joins every thread.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd);
    SHttpReply ReplyFor(const SHttpRequestSeen& req);
    bool SendAll(int fd, const char* p, std::size_t n);

    int m_fdListen = -1;
    int m_aWake[2] = {-1, -1};
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nOpen{0};
    mutable std::mutex m_mutex;
    std::map<std::string, SHttpReply> m_routes;
    std::function<SHttpReply(const SHttpRequestSeen&)> m_fnHandler;
    std::vector<SHttpRequestSeen> m_aRequests;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace tvtest
