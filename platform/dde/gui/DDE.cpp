#include "platform/dde/gui/DDE.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dde/gui/DDEWx.h"

namespace {

CDDEInstance* g_pInstance = nullptr;

std::string VFormat(const char* pszFormat, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), pszFormat, args);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string ToStd(const wxString& str)
{
    return str.utf8_string();
}

// Creates (mode 0700) or checks one private folder.
bool PrivateFolder(const std::filesystem::path& dir, bool bCreate, std::string* pstrError)
{
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (!bCreate || errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0 || ::lstat(dir.c_str(), &st) != 0) {
            if (pstrError) *pstrError = dir.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        if (pstrError) *pstrError = dir.string() + " is not a folder of this user";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (!bCreate || ::chmod(dir.c_str(), 0700) != 0) {
            if (pstrError) *pstrError = dir.string() + " is open to other users";
            return false;
        }
    }
    return true;
}

// The folders that must be private, outermost first.
std::vector<std::filesystem::path> PrivateChain()
{
    const std::filesystem::path folder = GetDDESocketFolder();
    if (const char* psz = std::getenv("XDG_RUNTIME_DIR"); psz && *psz == '/') return {folder};
    return {folder.parent_path(), folder};
}

} // namespace

// ---------------------------------------------------------------------------
// Socket folder

std::filesystem::path GetDDESocketFolder()
{
    if (const char* psz = std::getenv("XDG_RUNTIME_DIR"); psz && *psz == '/')
        return std::filesystem::path(psz) / "terravane";
    const char* pszTmp = std::getenv("TMPDIR");
    const std::filesystem::path tmp = pszTmp && *pszTmp == '/' ? pszTmp : "/tmp";
    return tmp / ("terravane-" + std::to_string(::geteuid())) / "dde";
}

bool IsValidDDEServiceName(const std::string& strName)
{
    if (strName.empty() || strName.size() > 64 || strName[0] == '.') return false;
    return std::all_of(strName.begin(), strName.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

std::filesystem::path GetDDESocketPath(const std::string& strService)
{
    return GetDDESocketFolder() / strService;
}

bool MakeDDESocketFolder(std::string* pstrError)
{
    for (const auto& dir : PrivateChain()) {
        std::error_code ec;
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (!PrivateFolder(dir, true, pstrError)) return false;
    }
    return true;
}

bool IsPrivateDDESocketFolder(std::string* pstrError)
{
    for (const auto& dir : PrivateChain())
        if (!PrivateFolder(dir, false, pstrError)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// CDDEInstance

CDDEInstance::CDDEInstance()
{
    g_pInstance = this;
}

CDDEInstance::~CDDEInstance()
{
    if (g_pInstance == this) g_pInstance = nullptr;
}

CDDEInstance* CDDEInstance::Get()
{
    return g_pInstance;
}

bool CDDEInstance::Initialize()
{
    if (m_idInst != 0) return true;
    std::string strError;
    if (!MakeDDESocketFolder(&strError)) {
        m_strLastError = "The DDE socket folder cannot be used: " + strError;
        return false;
    }
    // A value that tells instances of different processes apart in the log.
    m_idInst = static_cast<std::uint32_t>(::getpid()) | 0x10000000u;
    return true;
}

void CDDEInstance::Log(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string strText = VFormat(pszFormat, args);
    va_end(args);
    if (m_fnLog) m_fnLog("DDE Server, " + strText);
}

std::string CDDEInstance::GetLastErrorText()
{
    const std::string strText = m_strLastError.empty() ? std::string("No error") : m_strLastError;
    Log("DDE Error: %s", strText.c_str());
    return strText;
}

CDDEServer* CDDEInstance::FindServer(const std::string& strName) const
{
    for (CDDEObject* p : m_listServers)
        if (p->m_strName == strName) return static_cast<CDDEServer*>(p);
    return nullptr;
}

CDDEConnection* CDDEInstance::FindConnection(HCONV hConv) const
{
    if (hConv == 0) return nullptr;
    for (CDDEObject* p : m_listServers)
        for (CDDEConnection* pConn : p->m_listConnections)
            if (pConn->m_hConv == hConv) return pConn;
    return nullptr;
}

void CDDEInstance::RemoveConnection(HCONV hConv)
{
    for (CDDEObject* p : m_listServers) {
        auto it = std::find_if(p->m_listConnections.begin(), p->m_listConnections.end(),
                               [hConv](const CDDEConnection* pConn) { return pConn->m_hConv == hConv; });
        if (it != p->m_listConnections.end()) {
            p->m_listConnections.erase(it);
            return;
        }
    }
}

CDDEConnection* CDDEInstance::OnConnect(const std::string& strService, const std::string& strTopic)
{
    Log("Connect");
    Log("Connect, Topic=%s, Service=%s", strTopic.c_str(), strService.c_str());
    CDDEServer* pServer = FindServer(strService);
    if (!pServer) {
        Log("Connect, Connected=FAIL");
        return nullptr;
    }
    CDDEConnection* pConn = pServer->OnAcceptConnection(strTopic);
    if (!pConn) return nullptr;
    pConn->m_pServer = pServer;
    pConn->m_hConv = 0;
    pConn->m_strTopic = strTopic;
    pServer->m_listConnections.push_back(pConn);
    m_pPendingConnection = pConn;
    Log("Connect, Connected=OK");
    return pConn;
}

bool CDDEInstance::OnConnectConfirm(HCONV hConv)
{
    if (!m_pPendingConnection) {
        Log("ConnectConfirm, Not currently connecting");
        return false;
    }
    Log("ConnectConfirm, Currently connecting");
    m_pPendingConnection->m_hConv = hConv;
    m_pPendingConnection = nullptr;
    return true;
}

bool CDDEInstance::OnAdviseStart(HCONV hConv, const std::string& strTopic, const std::string& strItem)
{
    Log("AdviseStart");
    CDDEConnection* pConn = FindConnection(hConv);
    if (!pConn || !pConn->OnStartAdvise(strTopic, strItem)) return false;
    pConn->m_setAdvise.insert(strItem);
    return true;
}

bool CDDEInstance::OnAdviseStop(HCONV hConv, const std::string& strItem)
{
    Log("AdviseStop");
    CDDEConnection* pConn = FindConnection(hConv);
    if (!pConn) return false;
    pConn->m_setAdvise.erase(strItem);
    return true;
}

bool CDDEInstance::OnRequest(const std::string& strTopic, const std::string& strItem, std::string* pstrData)
{
    const char* psz = nullptr;
    if (strTopic == "Tracking" && strItem == "TrackingData")
        psz = m_szOrbitronText;
    else if (strTopic == "NFW_DATA" && strItem == "NFW_SERVER")
        psz = m_szNovaText;
    if (!psz) return false;
    pstrData->assign(psz, strnlen(psz, sizeof m_szNovaText - 1) + 1); // with the terminating zero
    return true;
}

int CDDEInstance::OnPoke(const std::string& strTopic, const std::string& strItem, const void* pData, std::size_t nSize)
{
    Log("Poke");
    char szBuffer[1024] = {};
    if (pData) std::memcpy(szBuffer, pData, std::min(nSize, sizeof szBuffer - 1));
    Log("Buffer: %s", szBuffer);
    const bool bOurs =
        (strTopic == "NFW_DATA" && strItem == "NFW_SERVER") || (strTopic == "Tracking" && strItem == "TrackingData");
    if (bOurs && (std::strcmp(szBuffer, "TUNE ON") == 0 || std::strcmp(szBuffer, "TUNE OFF") == 0)) return DDE_FACK;
    return 0;
}

bool CDDEInstance::OnDisconnect(HCONV hConv)
{
    Log("Interface terminated");
    CDDEConnection* pConn = FindConnection(hConv);
    if (!pConn) return false;
    if (m_pPendingConnection == pConn) m_pPendingConnection = nullptr;
    pConn->OnDisconnect();
    RemoveConnection(hConv);
    return true;
}

// ---------------------------------------------------------------------------
// CDDEObject, CDDEServer

CDDEObject::CDDEObject(CDDEInstance& instance, std::string strName)
    : m_instance(instance), m_strName(std::move(strName))
{
    m_instance.m_listServers.push_back(this);
}

CDDEObject::~CDDEObject()
{
    m_instance.m_listServers.remove(this);
    // Each conversation leaves the list as it goes: take them one by one.
    while (!m_listConnections.empty()) {
        CDDEConnection* pConn = m_listConnections.front();
        m_listConnections.pop_front();
        pConn->m_pServer = nullptr;
        if (m_instance.m_pPendingConnection == pConn) m_instance.m_pPendingConnection = nullptr;
        pConn->OnDisconnect();
    }
}

CDDEServer::CDDEServer(CDDEInstance& instance) : CDDEObject(instance)
{
}

CDDEServer::~CDDEServer()
{
    std::vector<std::string> astrNames;
    for (const auto& [strName, pListener] : m_mapListeners)
        astrNames.push_back(strName);
    for (const auto& strName : astrNames)
        Unregister(strName);
}

CDDEConnection* CDDEServer::OnAcceptConnection(const std::string&)
{
    return new (std::nothrow) CDDEConnection(this);
}

bool CDDEServer::Register(const std::string& strName)
{
    m_strName = strName;
    std::string strError;
    if (!IsValidDDEServiceName(strName)) {
        strError = "not a valid service name";
    } else if (m_mapListeners.count(strName)) {
        m_instance.Log("Registered, service=%s", strName.c_str());
        return true;
    } else if (MakeDDESocketFolder(&strError)) {
        const std::string strPath = GetDDESocketPath(strName).string();
        if (strPath.size() >= sizeof(sockaddr_un::sun_path)) {
            strError = "the socket path is too long: " + strPath;
        } else {
            auto pListener = std::make_unique<CDDEWxServer>(m_instance, strName);
            if (pListener->Create(wxString::FromUTF8(strPath))) {
                m_mapListeners[strName] = std::move(pListener);
                m_instance.Log("Registered, service=%s", strName.c_str());
                return true;
            }
            strError = "cannot listen on " + strPath;
        }
    }
    m_instance.SetLastError(strError);
    m_instance.Log("Failed to register service %s", strName.c_str());
    m_instance.GetLastErrorText();
    return false;
}

bool CDDEServer::Unregister(const std::string& strName)
{
    m_strName = strName;
    // Removing the listener removes its socket; open conversations go on.
    m_mapListeners.erase(strName);
    m_instance.Log("Unregistered, service=%s", strName.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// CDDEConnection

CDDEConnection::CDDEConnection(CDDEServer* pServer) : m_pServer(pServer)
{
}

CDDEConnection::~CDDEConnection()
{
    if (m_pServer) m_pServer->m_listConnections.remove(this);
    if (m_pWx) {
        CDDEWxConnection* pWx = m_pWx;
        m_pWx = nullptr;
        pWx->Disconnect();
        delete pWx;
    }
}

bool CDDEConnection::OnDisconnect()
{
    delete this;
    return true;
}

bool CDDEConnection::Advise(const std::string& strItem, const char* pszData, int nLength, int nFormat)
{
    const std::size_t nCopy = pszData ? strnlen(pszData, sizeof m_szAdviseData - 1) : 0;
    std::memcpy(m_szAdviseData, pszData ? pszData : "", nCopy);
    m_szAdviseData[nCopy] = '\0';
    m_nAdviseLength = std::clamp(nLength, 0, static_cast<int>(sizeof m_szAdviseData));
    m_nAdviseFormat = nFormat;
    if (!m_pWx || !m_pWx->GetConnected()) {
        CDDEInstance* pInstance = m_pServer ? &m_pServer->m_instance : CDDEInstance::Get();
        if (pInstance) {
            pInstance->SetLastError("the client is gone");
            pInstance->GetLastErrorText();
        }
        return false;
    }
    if (!HasAdviseLoop(strItem) || m_szAdviseData[0] == '\0')
        return true; // nobody asked for this item: nothing to send
    m_strPendingItem = strItem;
    if (!m_bAwaitingAck) SendAdvise();
    return true;
}

void CDDEConnection::SendAdvise()
{
    if (m_strPendingItem.empty() || !m_pWx) return;
    const std::string strItem = std::move(m_strPendingItem);
    m_strPendingItem.clear();
    if (m_pWx->Advise(wxString::FromUTF8(strItem), m_szAdviseData, static_cast<size_t>(m_nAdviseLength),
                      static_cast<wxIPCFormat>(m_nAdviseFormat)))
        m_bAwaitingAck = true;
}

void CDDEConnection::OnAdviseAcknowledged()
{
    m_bAwaitingAck = false;
    SendAdvise();
}

// ---------------------------------------------------------------------------
// wxWidgets adapters

wxConnectionBase* CDDEWxServer::OnAcceptConnection(const wxString& strTopic)
{
    CDDEConnection* pConn = m_instance.OnConnect(m_strService, ToStd(strTopic));
    if (!pConn) return nullptr;
    static HCONV s_nNext = 1;
    const HCONV hConv = s_nNext++;
    auto* pWx = new CDDEWxConnection(m_instance, hConv);
    pConn->m_pWx = pWx;
    m_instance.OnConnectConfirm(hConv);
    return pWx;
}

bool CDDEWxConnection::OnStartAdvise(const wxString& strTopic, const wxString& strItem)
{
    return m_instance.OnAdviseStart(m_hConv, ToStd(strTopic), ToStd(strItem));
}

bool CDDEWxConnection::OnStopAdvise(const wxString&, const wxString& strItem)
{
    return m_instance.OnAdviseStop(m_hConv, ToStd(strItem));
}

const void* CDDEWxConnection::OnRequest(const wxString& strTopic, const wxString& strItem, size_t* pnSize, wxIPCFormat)
{
    const std::string strItemName = ToStd(strItem);
    if (strItemName == kPokeResultItem) {
        m_strReply = m_nLastPoke == DDE_FACK ? "FACK" : "NACK";
        m_strReply.push_back('\0');
    } else if (!m_instance.OnRequest(ToStd(strTopic), strItemName, &m_strReply)) {
        return nullptr;
    }
    *pnSize = m_strReply.size();
    return m_strReply.data();
}

bool CDDEWxConnection::OnPoke(const wxString& strTopic, const wxString& strItem, const void* pData, size_t nSize,
                              wxIPCFormat)
{
    const std::string strItemName = ToStd(strItem);
    if (strItemName == kAdviseAckItem) {
        if (CDDEConnection* pConn = m_instance.FindConnection(m_hConv)) pConn->OnAdviseAcknowledged();
        return true;
    }
    m_nLastPoke = m_instance.OnPoke(ToStd(strTopic), strItemName, pData, nSize);
    return m_nLastPoke == DDE_FACK;
}

bool CDDEWxConnection::OnDisconnect()
{
    if (CDDEConnection* pConn = m_instance.FindConnection(m_hConv))
        pConn->m_pWx = nullptr; // the transport deletes itself below
    m_instance.OnDisconnect(m_hConv);
    delete this;
    return true;
}
