#include "feeds/DXSpotsWorker.h"

#include <MQTTClient.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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

// Library callbacks, on the MQTT receive thread: they only queue requests,
// and only while the feed is connected.
int MqttMessageArrived(void*, char* pszTopic, int nTopicLength, MQTTClient_message* pMessage)
{
    CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
    if (g_bDXSpotsConnected && pThread && pMessage) {
        const char* p = static_cast<const char*>(pMessage->payload);
        const std::size_t nMax = pMessage->payloadlen > 0 ? std::min<std::size_t>(pMessage->payloadlen, 511) : 0;
        const std::size_t n = p ? strnlen(p, nMax) : 0;
        CBackgroundRequest* pRequest = pThread->AllocRequest(CBackgroundThreadDXSpots::DXSPOTS_MESSAGE);
        pRequest->m_strParam1 =
            pszTopic ? (nTopicLength > 0 ? std::string(pszTopic, nTopicLength) : std::string(pszTopic)) : std::string();
        pRequest->m_strParam2.assign(p ? p : "", n);
        pRequest->m_nParam1 = nTopicLength;
        pThread->QueueRequest(pRequest);
    }
    MQTTClient_message* pFree = pMessage;
    if (pFree) MQTTClient_freeMessage(&pFree);
    if (pszTopic) MQTTClient_free(pszTopic);
    return 1;
}

void MqttConnectionLost(void*, char* pszCause)
{
    CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
    if (g_bDXSpotsConnected && pThread)
        pThread->PostRequest(CBackgroundThreadDXSpots::DXSPOTS_CONNECTION_LOST,
                             (pszCause && *pszCause) ? std::string(pszCause)
                                                     : std::string("Cause is currently not set"));
}

void MqttTraceCallback(MQTTCLIENT_TRACE_LEVELS nLevel, char* pszMessage)
{
    // The library's text may quote what the broker sent.
    const std::string strText =
        "MQTT trace (" + std::to_string(static_cast<int>(nLevel)) + "), " + EscapeForLog(pszMessage ? pszMessage : "");
    CBackgroundThreadDXSpots::DebugLine(strText);
    CBackgroundThreadDXSpots* pThread = g_pDXSpotsThread;
    if (g_bDXSpotsConnected && pThread) pThread->PostRequest(CBackgroundThreadDXSpots::DXSPOTS_TRACE_TEXT, strText);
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
    g_pDXSpotsThread = this;
    g_nDXSpotsPending = 0;
    std::int64_t nTotal = 0;
    CMySettingsStore::Get().Read("DXSpotsTotal", nTotal);
    g_nDXSpotsTotal = nTotal;
}

CBackgroundThreadDXSpots::~CBackgroundThreadDXSpots()
{
    Stop();
    if (m_hClient) {
        MQTTClient handle = m_hClient;
        g_bDXSpotsConnected = false;
        MQTTClient_disconnect(handle, 0);
        MQTTClient_destroy(&handle);
        m_hClient = nullptr;
        g_bDXSpotsConnected = false;
        g_bDXSpotsSubscribed = false;
    }
    FlushSpotTotal();
    if (g_pDXSpotsThread == this) g_pDXSpotsThread = nullptr;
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
        MQTTClient_destroy(&handle);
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
    nStatus = MQTTClient_setCallbacks(handle, nullptr, &MqttConnectionLost, &MqttMessageArrived,
                                      [](void*, MQTTClient_deliveryToken) {});
    ReportStatus(nStatus, "");
    if (nStatus != MQTTCLIENT_SUCCESS) {
        MQTTClient_destroy(&handle);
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
    options.connectTimeout = kConnectTimeoutSeconds;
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
        nStatus = MQTTClient_subscribe(handle, m_strSubscribedTopic.c_str(), kQoS);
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
    if (g_bDXSpotsSubscribed) {
        Log("  Unsubscribing from \"%s\"", m_strSubscribedTopic.c_str());
        ReportStatus(handle ? MQTTClient_unsubscribe(handle, m_strSubscribedTopic.c_str()) : MQTTCLIENT_FAILURE, "  ");
        g_bDXSpotsSubscribed = false;
    }
    if (g_bDXSpotsConnected) {
        Log("  Disconnecting");
        // Clear the flag first: the receive thread then queues nothing more.
        g_bDXSpotsConnected = false;
        ReportStatus(handle ? MQTTClient_disconnect(handle, kDisconnectTimeoutMs) : MQTTCLIENT_FAILURE, "  ");
    }
    if (handle) MQTTClient_destroy(&handle);
    m_hClient = nullptr;
    FlushSpotTotal();
    Log("-");
}

void CBackgroundThreadDXSpots::Subscribe(const std::string& strTopic, bool bUnsubscribe)
{
    Log("Subscribing:");
    m_strTopic = Bounded(strTopic);
    MQTTClient handle = m_hClient;
    if (bUnsubscribe && g_bDXSpotsSubscribed) {
        Log("  Unsubscribing from \"%s\"", m_strSubscribedTopic.c_str());
        ReportStatus(handle ? MQTTClient_unsubscribe(handle, m_strSubscribedTopic.c_str()) : MQTTCLIENT_FAILURE, "  ");
        g_bDXSpotsSubscribed = false;
    }
    m_store.Reset();
    m_strSubscribedTopic = m_strTopic;
    SetTopicText(m_strTopic);
    Log("  Subscribing to \"%s\", QoS=%d", m_strSubscribedTopic.c_str(), kQoS);
    const int nStatus =
        handle ? MQTTClient_subscribe(handle, m_strSubscribedTopic.c_str(), kQoS) : MQTTCLIENT_DISCONNECTED;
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
