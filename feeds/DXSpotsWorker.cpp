#include "feeds/DXSpotsWorker.h"

#include <MQTTClient.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MyString.h"
#include "core/SettingsStore.h"

CBackgroundThreadDXSpots* g_pDXSpotsThread = nullptr;
std::atomic<bool> g_bDXSpotsConnected{false};
std::atomic<bool> g_bDXSpotsSubscribed{false};

namespace {

std::mutex g_csTopic;
std::string g_strDXSpotsTopic;
std::once_flag g_onceLibrary;

constexpr const char* kDefaultBrokerHost = "mqtt.pskreporter.info";
constexpr int kDefaultBrokerPort = 1883;
constexpr int kConnectTimeoutSeconds = 4;
std::atomic<int> g_nConnectTimeoutSecondsForTests{0};
constexpr int kDisconnectTimeoutMs = 1000;
constexpr int kQoS = 1;
constexpr std::size_t kTopicShown = 256; // bytes of a received topic in a log line

void SetTopicText(const std::string& strTopic)
{
    std::lock_guard lock(g_csTopic);
    g_strDXSpotsTopic = strTopic;
}

std::string Bounded(std::string str)
{
    TruncateUtf8(str, kDXSpotsTextMax);
    return str;
}

double NowSeconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
}

// What the library's callbacks reach, all under g_csCallbacks: the worker
// (g_pDXSpotsThread), the session whose callbacks are served (g_nSession, the
// context given to the library; 0 while none), whether its deliveries are
// held, the number of message callbacks at work, and the messages handed back
// to the library.
//
// A callback holds the lock while it uses the worker; the worker's end clears
// g_pDXSpotsThread under it before anything else, so once the end has had the
// lock no callback is in the worker and none reaches it again.
//
// Messages: the library frees every message still on its queue when a session
// closes, also inside a subscribe or unsubscribe that finds the connection
// broken, and it takes a delivered message off its queue only after the
// callback has returned. So a message callback never frees its own message;
// it is freed once it is known to be off the queue: at the session's next
// delivery (the receive thread delivers one at a time), after an answered
// subscribe or unsubscribe (the receive thread reads the answer after it has
// finished the deliveries begun before), or when the session is found closed
// by the receive thread itself. Around every library call that may close the
// session the worker holds the deliveries (HoldDeliveries): a callback then
// leaves its message on the queue (it returns 0, after which the library does
// not touch it; it is delivered again or freed with the session), and the
// hold waits for a callback still at work. When such a call closed the
// session, the last message delivered may have been freed by the library or
// not: it is kept and never touched (one message, on a broken connection).
//
// Lock order: the library's trace lock (the trace callback runs under it),
// then g_csCallbacks, then the worker's own (PostRequest). No library call is
// made with g_csCallbacks held and the wait releases it, so a callback that
// runs while the worker is in a library call that waits for the library's
// threads (and so for their callbacks) never deadlocks.
struct SDelivered {
    std::uintptr_t nSession = 0;
    MQTTClient_message* pMessage = nullptr;
    char* pszTopic = nullptr;
};

std::mutex g_csCallbacks;
std::condition_variable g_cvCallbacks;
std::uintptr_t g_nSession = 0;
std::uintptr_t g_nLastSession = 0;
bool g_bHeld = false;
int g_nMessagesAtWork = 0;
SDelivered g_lastDelivered;            // handed back with 1, not yet known to be off the queue
std::vector<SDelivered> g_aMaybeFreed; // a closed session's last message

void FreeDelivered(SDelivered delivered)
{
    if (delivered.pMessage) MQTTClient_freeMessage(&delivered.pMessage);
    if (delivered.pszTopic) MQTTClient_free(delivered.pszTopic);
}

// Called with the lock held: a closed session's last message is kept as it is.
void KeepLastDelivered(std::uintptr_t nSession)
{
    if (!nSession || g_lastDelivered.nSession != nSession) return;
    g_aMaybeFreed.push_back(g_lastDelivered);
    g_lastDelivered = {};
}

// A new session, served from now on; its context for the library.
void* OpenCallbackSession()
{
    std::lock_guard lock(g_csCallbacks);
    g_nSession = ++g_nLastSession;
    g_bHeld = false;
    return reinterpret_cast<void*>(g_nSession);
}

// The session's last message delivered is off the library's queue: freed.
void SettleLastDelivered()
{
    SDelivered settled;
    {
        std::lock_guard lock(g_csCallbacks);
        if (!g_nSession || g_lastDelivered.nSession != g_nSession) return;
        settled = g_lastDelivered;
        g_lastDelivered = {};
    }
    FreeDelivered(settled);
}

// Before a library call that may close the session: the message callbacks
// leave their messages to the library; waits for one still at work.
void HoldDeliveries(MQTTClient hClient)
{
    {
        std::unique_lock lock(g_csCallbacks);
        g_bHeld = true;
        g_cvCallbacks.wait(lock, [] { return g_nMessagesAtWork == 0; });
    }
    // Closed already: by the receive thread (the worker's calls that may close
    // it are held), which had finished its deliveries by then.
    if (!MQTTClient_isConnected(hClient)) SettleLastDelivered();
}

// After it: deliveries go on; bOpen tells whether the session is still open.
void ResumeDeliveries(bool bOpen)
{
    std::lock_guard lock(g_csCallbacks);
    g_bHeld = false;
    if (!bOpen) KeepLastDelivered(g_nSession);
}

// Once the session's client is destroyed: no callback of it is served.
void CloseCallbackSession()
{
    std::lock_guard lock(g_csCallbacks);
    KeepLastDelivered(g_nSession);
    g_nSession = 0;
    g_bHeld = false;
}

// Library callbacks, on the library's threads: they only queue requests, and
// only while the feed is connected.
int MqttMessageArrived(void* pContext, char* pszTopic, int nTopicLength, MQTTClient_message* pMessage)
{
    const auto nSession = reinterpret_cast<std::uintptr_t>(pContext);
    SDelivered previous;
    bool bLive = false;
    {
        std::lock_guard lock(g_csCallbacks);
        if (nSession && g_lastDelivered.nSession == nSession) {
            previous = g_lastDelivered; // off the queue by now
            g_lastDelivered = {};
        }
        bLive = nSession && nSession == g_nSession && !g_bHeld;
        if (bLive) ++g_nMessagesAtWork;
    }
    FreeDelivered(previous);
    if (!bLive) return 0; // held or closing: the message stays the library's
    if (g_bDXSpotsConnected && pMessage) {
        const char* p = static_cast<const char*>(pMessage->payload);
        const std::size_t nMax = pMessage->payloadlen > 0 ? std::min<std::size_t>(pMessage->payloadlen, 511) : 0;
        const std::size_t n = p ? strnlen(p, nMax) : 0;
        std::string strTopic =
            pszTopic ? (nTopicLength > 0 ? std::string(pszTopic, nTopicLength) : std::string(pszTopic)) : std::string();
        std::string strText(p ? p : "", n);
        std::lock_guard lock(g_csCallbacks);
        CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
        if (g_bDXSpotsConnected && pThread) {
            CBackgroundRequest* pRequest = pThread->AllocRequest(CBackgroundThreadDXSpots::DXSPOTS_MESSAGE);
            pRequest->m_strParam1 = std::move(strTopic);
            pRequest->m_strParam2 = std::move(strText);
            pRequest->m_nParam1 = nTopicLength;
            pThread->QueueRequest(pRequest);
        }
    }
    {
        // Held meanwhile, the hold waits for this: it finds the message here.
        std::lock_guard lock(g_csCallbacks);
        g_lastDelivered = {nSession, pMessage, pszTopic};
        --g_nMessagesAtWork;
    }
    g_cvCallbacks.notify_all();
    return 1;
}

void MqttConnectionLost(void* pContext, char* pszCause)
{
    std::string strCause = (pszCause && *pszCause) ? std::string(pszCause) : std::string("Cause is currently not set");
    std::lock_guard lock(g_csCallbacks);
    // The loss of a session the worker has closed is no news to it.
    const auto nSession = reinterpret_cast<std::uintptr_t>(pContext);
    if (!nSession || nSession != g_nSession) return;
    CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
    if (g_bDXSpotsConnected && pThread)
        pThread->PostRequest(CBackgroundThreadDXSpots::DXSPOTS_CONNECTION_LOST, std::move(strCause));
}

void MqttTraceCallback(MQTTCLIENT_TRACE_LEVELS nLevel, char* pszMessage)
{
    // The library's text may quote what the broker sent.
    std::string strText =
        "MQTT trace (" + std::to_string(static_cast<int>(nLevel)) + "), " + EscapeForLog(pszMessage ? pszMessage : "");
    CBackgroundThreadDXSpots::DebugLine(strText);
    std::lock_guard lock(g_csCallbacks);
    CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
    if (g_bDXSpotsConnected && pThread)
        pThread->PostRequest(CBackgroundThreadDXSpots::DXSPOTS_TRACE_TEXT, std::move(strText));
}

} // namespace

std::string GetDXSpotsTopic()
{
    std::lock_guard lock(g_csTopic);
    return g_strDXSpotsTopic;
}

CBackgroundThreadDXSpots::CBackgroundThreadDXSpots()
{
    SetDebugTrace(true);
    {
        std::lock_guard lock(g_csCallbacks);
        g_pDXSpotsThread = this;
    }
    g_nDXSpotsPending = 0;
    std::int64_t nTotal = 0;
    CMySettingsStore::Get().Read("DXSpotsTotal", nTotal);
    g_nDXSpotsTotal = nTotal;
}

CBackgroundThreadDXSpots::~CBackgroundThreadDXSpots()
{
    {
        // From here on no callback reaches this worker, and none is in it.
        std::lock_guard lock(g_csCallbacks);
        if (g_pDXSpotsThread == this) g_pDXSpotsThread = nullptr;
    }
    Stop();
    if (m_hClient) {
        MQTTClient handle = m_hClient;
        HoldDeliveries(handle);
        if (g_bDXSpotsSubscribed && MQTTClient_unsubscribe(handle, m_strSubscribedTopic.c_str()) == MQTTCLIENT_SUCCESS)
            SettleLastDelivered();
        g_bDXSpotsConnected = false;
        MQTTClient_disconnect(handle, 0);
        MQTTClient_destroy(&handle);
        CloseCallbackSession();
        m_hClient = nullptr;
        g_bDXSpotsConnected = false;
        g_bDXSpotsSubscribed = false;
    }
    FlushSpotTotal();
}

void CBackgroundThreadDXSpots::SetConnectTimeoutForTests(int nSeconds)
{
    g_nConnectTimeoutSecondsForTests = nSeconds;
}

std::string CBackgroundThreadDXSpots::GetBrokerURL()
{
    std::string strHost = kDefaultBrokerHost;
    int nPort = kDefaultBrokerPort;
    const CMySettingsStore& store = CMySettingsStore::Get();
    std::string strValue;
    if (store.Read("DXSpots::BrokerHost", strValue) && !Trim(strValue).empty()) strHost = Trim(strValue);
    int nValue = 0;
    if (store.Read("DXSpots::BrokerPort", nValue) && nValue > 0 && nValue < 65536) nPort = nValue;
    return "tcp://" + strHost + ":" + std::to_string(nPort);
}

const char* CBackgroundThreadDXSpots::GetStatusText(int nCode)
{
    switch (nCode) {
    case -1:
        return "Failure of an MQTT client operation";
    case -2:
        return "Persistence error";
    case -3:
        return "Client is disconnected";
    case -4:
        return "The maximum number of messages allowed to be simultaneously in-flight has been reached";
    case -5:
        return "An invalid UTF-8 string has been detected";
    case -6:
        return "A NULL parameter has been supplied when this is invalid";
    case -7:
        return "The topic has been truncated";
    case -8:
        return "A structure parameter does not have the correct eyecatcher and version number";
    case -9:
        return "A QoS value that falls outside of the acceptable range (0,1,2)";
    case -10:
        return "Attempting SSL connection using non-SSL version of library";
    case -11:
        return "Unrecognized MQTT version";
    case -14:
        return "Bad protocol";
    case -15:
        return "Option not applicable to the requested version of MQTT";
    case -16:
        return "Call not applicable to the requested version of MQTT";
    case -17:
        return "0 length will topic on connect";
    default:
        return "Unknown error";
    }
}

void CBackgroundThreadDXSpots::ReportStatus(int nCode, const char* pszPrefix)
{
    if (nCode != 0) Log("%sStatus = %d, %s", pszPrefix, nCode, GetStatusText(nCode));
}

std::string CBackgroundThreadDXSpots::GetClientId() const
{
    std::lock_guard lock(m_csClientId);
    return m_strClientId;
}

void CBackgroundThreadDXSpots::RequestConnect(const std::string& strBaseClientId, const std::string& strBroker,
                                              const std::string& strTopic)
{
    CBackgroundRequest* p = AllocRequest(DXSPOTS_CONNECT);
    p->m_strParam1 = strBaseClientId;
    p->m_strParam2 = strBroker;
    p->m_strParam3 = strTopic;
    QueueRequest(p);
}

void CBackgroundThreadDXSpots::RequestTopic(const std::string& strTopic)
{
    CBackgroundRequest* p = AllocRequest(DXSPOTS_SUBSCRIBE);
    p->m_strParam1 = strTopic;
    p->m_nFlag = 1;
    QueueRequest(p);
}

void CBackgroundThreadDXSpots::RequestClose()
{
    QueueRequest(AllocRequest(DXSPOTS_DISCONNECT));
}

void CBackgroundThreadDXSpots::RequestLimits(int nMaxAgeSeconds, int nMaxSpots)
{
    CBackgroundRequest* p = AllocRequest(DXSPOTS_LIMITS);
    p->m_nParam1 = nMaxAgeSeconds;
    p->m_nParam2 = nMaxSpots;
    QueueRequest(p);
}

void CBackgroundThreadDXSpots::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    switch (pRequest->m_nRequest) {
    case DXSPOTS_CONNECT:
        Connect(pRequest->m_strParam1, pRequest->m_strParam2, pRequest->m_strParam3, true);
        break;
    case DXSPOTS_DISCONNECT:
        Disconnect();
        break;
    case DXSPOTS_SUBSCRIBE:
        Subscribe(pRequest->m_strParam1, pRequest->m_nFlag != 0);
        break;
    case DXSPOTS_MESSAGE:
        OnMessage(pRequest->m_strParam1, pRequest->m_strParam2, pRequest->m_nParam1);
        break;
    case DXSPOTS_CONNECTION_LOST:
        OnConnectionLost(pRequest->m_strParam1);
        break;
    case DXSPOTS_LIMITS:
        if (pRequest->m_nParam1 > 0) m_nMaxAge = pRequest->m_nParam1;
        if (pRequest->m_nParam2 > 0) m_nMaxSpots = pRequest->m_nParam2;
        break;
    case DXSPOTS_TRACE_TEXT:
        Log("%s", pRequest->m_strParam1.c_str());
        break;
    default:
        break;
    }
}

void CBackgroundThreadDXSpots::Connect(const std::string& strBaseClientId, const std::string& strBroker,
                                       const std::string& strTopic, bool bAppendProcessId)
{
    Log("Connecting:");
    Log("  Client ID .: %s", strBaseClientId.c_str());
    Log("  Host ......: %s", strBroker.c_str());
    Log("  Topic .....: %s", strTopic.c_str());
    Log("  Connected .: %s", g_bDXSpotsConnected ? "Yes" : "No");
    Log("-");
    std::call_once(g_onceLibrary, [] {
        MQTTClient_init_options init = MQTTClient_init_options_initializer;
        init.do_openssl_init = 0;
        MQTTClient_global_init(&init);
    });
    {
        std::lock_guard lock(m_csClientId);
        m_strClientId = Bounded(bAppendProcessId ? strBaseClientId + "-" + std::to_string(getpid()) : strBaseClientId);
    }
    m_strBroker = Bounded(strBroker);
    m_strTopic = Bounded(strTopic);
    if (g_bDXSpotsConnected) Disconnect();
    g_bDXSpotsConnected = false;
    g_bDXSpotsSubscribed = false;
    g_nDXSpotsSinceSubscribe = 0;
    m_store.Reset();
    m_strSubscribedTopic = m_strTopic;
    SetTopicText(m_strTopic);

    if (m_hClient) { // left from a failed session
        MQTTClient handle = m_hClient;
        HoldDeliveries(handle);
        MQTTClient_destroy(&handle);
        CloseCallbackSession();
        m_hClient = nullptr;
    }
    MQTTClient handle = nullptr;
    const std::string strClientId = GetClientId();
    int nStatus =
        MQTTClient_create(&handle, m_strBroker.c_str(), strClientId.c_str(), MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    ReportStatus(nStatus, "");
    if (nStatus != MQTTCLIENT_SUCCESS) {
        if (handle) MQTTClient_destroy(&handle);
        return;
    }
    m_hClient = handle;
    Log("Setting callbacks");
    nStatus = MQTTClient_setCallbacks(handle, OpenCallbackSession(), &MqttConnectionLost, &MqttMessageArrived,
                                      [](void*, MQTTClient_deliveryToken) {});
    ReportStatus(nStatus, "");
    if (nStatus != MQTTCLIENT_SUCCESS) {
        HoldDeliveries(handle);
        MQTTClient_destroy(&handle);
        CloseCallbackSession();
        m_hClient = nullptr;
        return;
    }
    MQTTClient_setTraceCallback(&MqttTraceCallback);
    MQTTClient_setTraceLevel(static_cast<MQTTCLIENT_TRACE_LEVELS>(m_nTraceLevel));
    Log("Trace level = %s", "Error");

    MQTTClient_connectOptions options = MQTTClient_connectOptions_initializer;
    options.struct_version = 8;
    options.keepAliveInterval = 20;
    options.cleansession = 1;
    options.reliable = 1;
    options.will = nullptr;
    options.username = nullptr;
    options.password = nullptr;
    const int nTestSeconds = g_nConnectTimeoutSecondsForTests;
    options.connectTimeout = nTestSeconds > 0 ? nTestSeconds : kConnectTimeoutSeconds;
    options.retryInterval = 0;
    options.ssl = nullptr;
    options.serverURIcount = 0;
    options.serverURIs = nullptr;
    options.MQTTVersion = MQTTVERSION_DEFAULT;
    options.maxInflightMessages = -1;
    options.cleanstart = 0;
    options.httpHeaders = nullptr;
    options.httpProxy = nullptr;
    options.httpsProxy = nullptr;
    Log("Connecting");
    nStatus = MQTTClient_connect(handle, &options);
    ReportStatus(nStatus, "");
    if (nStatus == MQTTCLIENT_SUCCESS) {
        g_bDXSpotsConnected = true;
        Log("Subscribing to \"%s\", QoS=%d", m_strSubscribedTopic.c_str(), kQoS);
        HoldDeliveries(handle);
        nStatus = MQTTClient_subscribe(handle, m_strSubscribedTopic.c_str(), kQoS);
        ResumeDeliveries(MQTTClient_isConnected(handle) != 0);
        ReportStatus(nStatus, "");
        if (nStatus == MQTTCLIENT_SUCCESS) {
            g_bDXSpotsSubscribed = true;
            return;
        }
    }
    Disconnect();
}

void CBackgroundThreadDXSpots::Disconnect()
{
    Log("Closing:");
    MQTTClient handle = m_hClient;
    if (handle) HoldDeliveries(handle); // a closing session's messages stay the library's
    if (g_bDXSpotsSubscribed) {
        Log("  Unsubscribing from \"%s\"", m_strSubscribedTopic.c_str());
        const int nStatus = handle ? MQTTClient_unsubscribe(handle, m_strSubscribedTopic.c_str()) : MQTTCLIENT_FAILURE;
        if (nStatus == MQTTCLIENT_SUCCESS) SettleLastDelivered();
        ReportStatus(nStatus, "  ");
        g_bDXSpotsSubscribed = false;
    }
    if (g_bDXSpotsConnected) {
        Log("  Disconnecting");
        // Clear the flag first: the receive thread then queues nothing more.
        g_bDXSpotsConnected = false;
        ReportStatus(handle ? MQTTClient_disconnect(handle, kDisconnectTimeoutMs) : MQTTCLIENT_FAILURE, "  ");
    }
    if (handle) {
        MQTTClient_destroy(&handle);
        CloseCallbackSession();
    }
    m_hClient = nullptr;
    FlushSpotTotal();
    Log("-");
}

void CBackgroundThreadDXSpots::Subscribe(const std::string& strTopic, bool bUnsubscribe)
{
    Log("Subscribing:");
    m_strTopic = Bounded(strTopic);
    MQTTClient handle = m_hClient;
    if (handle) HoldDeliveries(handle);
    if (bUnsubscribe && g_bDXSpotsSubscribed) {
        Log("  Unsubscribing from \"%s\"", m_strSubscribedTopic.c_str());
        const int nStatus = handle ? MQTTClient_unsubscribe(handle, m_strSubscribedTopic.c_str()) : MQTTCLIENT_FAILURE;
        if (nStatus == MQTTCLIENT_SUCCESS) SettleLastDelivered();
        ReportStatus(nStatus, "  ");
        g_bDXSpotsSubscribed = false;
    }
    m_store.Reset();
    m_strSubscribedTopic = m_strTopic;
    SetTopicText(m_strTopic);
    Log("  Subscribing to \"%s\", QoS=%d", m_strSubscribedTopic.c_str(), kQoS);
    const int nStatus =
        handle ? MQTTClient_subscribe(handle, m_strSubscribedTopic.c_str(), kQoS) : MQTTCLIENT_DISCONNECTED;
    if (nStatus == MQTTCLIENT_SUCCESS) SettleLastDelivered();
    if (handle) ResumeDeliveries(MQTTClient_isConnected(handle) != 0);
    g_nDXSpotsSinceSubscribe = 0;
    {
        std::lock_guard lock(g_csLastSpot);
        g_timeLastSpot = 0;
    }
    g_bDXSpotsSubscribed = nStatus == MQTTCLIENT_SUCCESS;
    ReportStatus(nStatus, "  ");
    Log("-");
}

void CBackgroundThreadDXSpots::OnConnectionLost(const std::string& strCause)
{
    Log("Connection lost, case = \"%s\"", strCause.c_str());
    if (!g_bDXSpotsConnected) return;
    const std::string strClientId = GetClientId();
    const std::string strBroker = m_strBroker;
    const std::string strTopic = m_strTopic;
    Disconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(m_nReconnectDelayMs.load()));
    if (m_fnBeforeReconnect) m_fnBeforeReconnect();
    if (IsStopRequested()) return;
    Connect(strClientId, strBroker, strTopic, false);
}

void CBackgroundThreadDXSpots::OnMessage(const std::string& strTopic, const std::string& strText, int)
{
    ++g_nDXSpotsSession;
    if (++g_nDXSpotsPending >= 1000) FlushSpotTotal();
    const CSpotCheck check = CheckSpotMessage(strText);
    using E = CSpotCheck::EResult;
    // What the broker sent goes into the log escaped and bounded.
    const std::string strShown = EscapeForLog(strText);
    if (check.eResult == E::BadSender)
        Log("Invalid sender callsign \"%s\", message = \"%s\"", EscapeForLog(check.strTxCall).c_str(),
            strShown.c_str());
    for (const std::string& strLabel : check.astrEmptyFields)
        Trace("Fields \"%s\" has zero length, message = \"%s\"", strLabel.c_str(), strShown.c_str());
    if (check.eResult == E::LongField)
        Trace("A call or locator field is longer than %d characters, message = \"%s\"", static_cast<int>(kSpotFieldMax),
              strShown.c_str());
    if (g_nDXSpotsSinceSubscribe < 10)
        Log("Spot %d, topic %s, message %s, json parse %s, %d items", g_nDXSpotsSinceSubscribe.load(),
            EscapeForLog(strTopic, kTopicShown).c_str(), strShown.c_str(), check.bParsed ? "OK" : "Failed",
            check.nMembers);
    if (check.eResult == E::ParseFailed)
        Trace("MQTT message, failed to parse %d chars, %s", static_cast<int>(Utf8Length(strText)), strShown.c_str());
    if (check.eResult == E::TooLong)
        Trace("Message length %d too big, maximum expected %d, %s", static_cast<int>(strText.size()),
              CDXSpotStore::kSlotLength, strShown.c_str());
    if (static_cast<int>(strText.size()) > m_store.GetLongest())
        Trace("Maximum message length %d (was %d), %s", static_cast<int>(strText.size()), m_store.GetLongest(),
              strShown.c_str());
    if (check.eResult == E::Stored) m_store.Store(strText, check.GetKey(), check.tSpot, check.bFT);
    {
        std::lock_guard lock(g_csLastSpot);
        g_timeLastSpot = NowSeconds();
    }
    ++g_nDXSpotsSinceSubscribe;
}

int CBackgroundThreadDXSpots::GetSpots(char* const* apBuffers, int nCount, int nCopyLength, bool bHideFT,
                                       int* pnMaxSpots) const
{
    const int nMaxSpots = m_nMaxSpots;
    if (pnMaxSpots) *pnMaxSpots = nMaxSpots;
    return m_store.GetSpots(apBuffers, nCount, nCopyLength, bHideFT, m_nMaxAge, nMaxSpots,
                            static_cast<std::int64_t>(std::time(nullptr)));
}

void CBackgroundThreadDXSpots::FlushSpotTotal()
{
    const std::int64_t nPending = g_nDXSpotsPending.exchange(0);
    if (nPending <= 0) return;
    CMySettingsStore& store = CMySettingsStore::Get();
    std::int64_t nTotal = 0;
    store.Read("DXSpotsTotal", nTotal);
    nTotal += nPending;
    store.WriteRecord("DXSpotsTotal", nTotal);
    g_nDXSpotsTotal = nTotal;
}
