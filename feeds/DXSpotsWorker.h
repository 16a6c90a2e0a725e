#pragma once
// The "DX Spots" worker: the program's one MQTT session (Eclipse Paho C,
// synchronous API) and the spot store.
//
// The UI thread posts requests (connect, topic, close, limits) and reads the
// process-wide state below without a lock; the MQTT library's threads only
// turn delivered messages, lost connections and library traces into
// requests, only while the feed is connected, and never for a worker that is
// ending or a session it has closed (DXSpotsWorker.cpp says how); the worker
// thread makes every library call and is the only writer of the state.
// Messages are outside input: a bad one is logged or traced and dropped,
// never stored.
//
// Every blocking library call is bounded so that the frame's close (5 s per
// worker) always finds the thread finished: connect 4 s, disconnect 1 s.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "feeds/BackgroundThread.h"
#include "feeds/DXSpotStore.h"

class CBackgroundThreadDXSpots : public CBackgroundThreadBase {
public:
    enum : int {
        DXSPOTS_CONNECT = 201,
        DXSPOTS_DISCONNECT = 202,
        DXSPOTS_SUBSCRIBE = 203,
        DXSPOTS_MESSAGE = 204,
        DXSPOTS_CONNECTION_LOST = 205,
        DXSPOTS_LIMITS = 206,
        DXSPOTS_TRACE_TEXT = 208,
    };

    CBackgroundThreadDXSpots();
    ~CBackgroundThreadDXSpots() override;

    // Posting operations (UI thread).
    void RequestConnect(const std::string& strBaseClientId, const std::string& strBroker, const std::string& strTopic);
    void RequestTopic(const std::string& strTopic);
    void RequestClose();
    void RequestLimits(int nMaxAgeSeconds, int nMaxSpots);

    // Copies the current spots (see CDXSpotStore::GetSpots) with this
    // worker's limits; *pnMaxSpots receives the maximum-spots limit first.
    int GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT, int* pnMaxSpots) const;

    // Adds the pending spot count to the stored total "DXSpotsTotal".
    static void FlushSpotTotal();

    // The broker URL from the settings "DXSpots::BrokerHost" (default the
    // public relay of the spot feed) and "DXSpots::BrokerPort" (1883):
    // "tcp://host:port".
    static std::string GetBrokerURL();
    // The text of an MQTT status code.
    static const char* GetStatusText(int nCode);

    const CDXSpotStore& GetStore() const { return m_store; }
    std::string GetClientId() const; // as last sent to the broker

    std::atomic<int> m_nMaxAge{3600}; // seconds
    std::atomic<int> m_nMaxSpots{100};
    // Wait between a lost connection and the one reconnect attempt.
    std::atomic<int> m_nReconnectDelayMs{200};
    // Called on the worker's thread after that wait, just before the
    // reconnect (a test holds it there until its broker is back). Set before
    // the connection is made.
    std::function<void()> m_fnBeforeReconnect;

    // Tests: every connect from now on waits nSeconds for the broker's
    // answer instead of the program's 4 s (0: back to those). A broker on
    // loopback answers as soon as a busy machine lets it, which may be later.
    static void SetConnectTimeoutForTests(int nSeconds);

    // A line on the debug output (the library's trace callback uses it).
    static void DebugLine(const std::string& strLine) { DebugOutput(strLine); }

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;

private:
    void Connect(const std::string& strBaseClientId, const std::string& strBroker, const std::string& strTopic,
                 bool bAppendProcessId);
    void Disconnect();
    void Subscribe(const std::string& strTopic, bool bUnsubscribe);
    void OnConnectionLost(const std::string& strCause);
    void OnMessage(const std::string& strTopic, const std::string& strText, int nTopicLength);
    void ReportStatus(int nCode, const char* pszPrefix);

    int m_nTraceLevel = 5; // the library's "Error" level
    mutable std::mutex m_csClientId;
    std::string m_strClientId;
    std::string m_strBroker;
    std::string m_strTopic;
    std::string m_strSubscribedTopic; // the topic handed to the library
    void* m_hClient = nullptr;
    CDXSpotStore m_store;
};

// Process-wide DX-spot state: written by the worker only. The worker pointer
// is set by its constructor and cleared first thing by its destructor, both
// under the lock the library's callbacks hold while they use the worker; the
// thread that owns the worker (the window's) reads it without.
extern CBackgroundThreadDXSpots* g_pDXSpotsThread;
extern std::atomic<bool> g_bDXSpotsConnected;
extern std::atomic<bool> g_bDXSpotsSubscribed;
// The current topic (at most 510 characters).
std::string GetDXSpotsTopic();

// The longest broker URL, client id and topic handed to the library.
constexpr std::size_t kDXSpotsTextMax = 510;
