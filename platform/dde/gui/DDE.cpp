/*
 * Serves the DDE link on Unix stream sockets, one per registered service, inside a per-user
 * private folder. CDDEInstance holds the registered servers and their conversations, takes each
 * decoded request and answers it, mostly from two fixed tracking texts. A CDDEListener accepts
 * clients and keeps them as waiting CDDELinks until a connect arrives; the link then passes to its
 * CDDEConnection and becomes that conversation's transport. Each socket is watched through the
 * wxWidgets event loop by a CDDESocketWatch, whose handler is deleted only after every running
 * socket callback has returned, because callbacks can end links (and their own watch) while they
 * run.
 */
#include "platform/dde/gui/DDE.h"

#include <wx/app.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dde/gui/DDELink.h"

namespace {

// Points at the most recently constructed instance; Get and CDDEConnection::Advise use it.
CDDEInstance* g_pInstance = nullptr;

// Measures with a copy of args, because the first vsnprintf consumes its list, then formats into a
// buffer one byte longer for the zero; a format error or an empty result gives an empty string.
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

// Creates (mode 0700) or checks one private folder.
bool PrivateFolder(const std::filesystem::path& dir, bool bCreate, std::string* pstrError)
{
    // lstat does not follow a symbolic link, so a link in place of the folder fails the folder
    // test below.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        // A folder is created only when bCreate is set and nothing exists at the path; errno then
        // describes the step that failed.
        if (!bCreate || errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0 || ::lstat(dir.c_str(), &st) != 0) {
            if (pstrError) *pstrError = dir.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // The folder must be a real directory owned by the effective user.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        if (pstrError) *pstrError = dir.string() + " is not a folder of this user";
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        // Only the group's and the others' bits go; the owner's stay.
        if (!bCreate || ::chmod(dir.c_str(), st.st_mode & 07700) != 0) {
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
    // A runtime folder from the environment is taken as private already, so only the socket folder
    // is checked; otherwise the per-user folder under the temporary directory is checked as well.
    if (const char* psz = std::getenv("XDG_RUNTIME_DIR"); psz && *psz == '/') return {folder};
    return {folder.parent_path(), folder};
}

} // namespace

// ---------------------------------------------------------------------------
// Socket folder

std::filesystem::path GetDDESocketFolder()
{
    // Environment values that are not absolute paths are ignored.
    if (const char* psz = std::getenv("XDG_RUNTIME_DIR"); psz && *psz == '/')
        return std::filesystem::path(psz) / "terravane";
    const char* pszTmp = std::getenv("TMPDIR");
    const std::filesystem::path tmp = pszTmp && *pszTmp == '/' ? pszTmp : "/tmp";
    // For effective uid 1000 without a runtime folder the result is the uid-named folder in /tmp
    // with dde inside it.
    return tmp / ("terravane-" + std::to_string(::geteuid())) / "dde";
}

bool IsValidDDEServiceName(const std::string& strName)
{
    // 1 to 64 characters of letters, digits, underscore, hyphen and dot, not starting with a dot;
    // the name therefore cannot contain a slash or be "." or "..", and stays one file inside the
    // socket folder.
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
    // Outermost first, so the per-user folder is made private before the socket folder inside it
    // is made.
    for (const auto& dir : PrivateChain()) {
        std::error_code ec;
        // Errors here are ignored; PrivateFolder reports the one that matters.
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
    // A nonzero id marks an instance already set up; a second call does nothing.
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
    // Without a log callback the formatted line is dropped.
    if (m_fnLog) m_fnLog("DDE Server, " + strText);
}

std::string CDDEInstance::GetLastErrorText()
{
    // The text is logged as well as returned, so each call adds a line to the log.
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
    // Zero is the id of a connection whose connect has not been confirmed, so it never matches.
    if (hConv == 0) return nullptr;
    for (CDDEObject* p : m_listServers)
        for (CDDEConnection* pConn : p->m_listConnections)
            if (pConn->m_hConv == hConv) return pConn;
    return nullptr;
}

// Counts conversations over all servers; this total is what RefuseWhenFull compares with the
// limit.
std::size_t CDDEInstance::CountConversations() const
{
    std::size_t n = 0;
    for (const CDDEObject* p : m_listServers)
        n += p->m_listConnections.size();
    return n;
}

void CDDEInstance::LogQuietly(SQuietLine& line, const std::string& strText)
{
    const auto tNow = std::chrono::steady_clock::now();
    // Lines of the same kind within kQuietInterval of the last one written are only counted.
    if (line.bWritten && tNow - line.tLast < kQuietInterval) {
        ++line.nLeftOut;
        return;
    }
    // The next line that is written reports how many were left out; three suppressed lines give
    // "(3 more like it since the last such line)".
    if (line.nLeftOut != 0)
        Log("%s (%u more like it since the last such line)", strText.c_str(), line.nLeftOut);
    else
        Log("%s", strText.c_str());
    line.tLast = tNow;
    line.bWritten = true;
    line.nLeftOut = 0;
}

bool CDDEInstance::RefuseWhenFull()
{
    const std::size_t nOpen = CountConversations();
    // Below the limit nothing is logged and false is returned.
    if (nOpen < kMaxConversations) return false;
    LogQuietly(m_refusedLine,
               "Refused a connection: " + std::to_string(nOpen) + " conversations are open, the most there may be");
    return true;
}

void CDDEInstance::OnLinkEnded()
{
    // A link that ended freed a descriptor, so a listener resting after a failed accept may now
    // succeed.
    for (CDDEListener* pListener : m_listListeners)
        pListener->Wake();
}

void CDDEInstance::RemoveConnection(HCONV hConv)
{
    for (CDDEObject* p : m_listServers) {
        auto it = std::find_if(p->m_listConnections.begin(), p->m_listConnections.end(),
                               [hConv](const CDDEConnection* pConn) { return pConn->m_hConv == hConv; });
        // Stops at the first match; each conversation id is in at most one server's list.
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
    // A null from the server refuses the connect.
    CDDEConnection* pConn = pServer->OnAcceptConnection(strTopic);
    if (!pConn) return nullptr;
    pConn->m_pServer = pServer;
    // The conversation has no id yet; OnConnectConfirm gives it one.
    pConn->m_hConv = 0;
    pConn->m_strTopic = strTopic;
    pServer->m_listConnections.push_back(pConn);
    // Only one connect is pending at a time; CDDELink::Handle confirms it right after this call.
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
    // The item is recorded only when the connection accepts the loop.
    if (!pConn || !pConn->OnStartAdvise(strTopic, strItem)) return false;
    pConn->m_setAdvise.insert(strItem);
    return true;
}

bool CDDEInstance::OnAdviseStop(HCONV hConv, const std::string& strItem)
{
    Log("AdviseStop");
    CDDEConnection* pConn = FindConnection(hConv);
    // Stopping a loop that was never started still answers true, as long as the conversation
    // exists.
    if (!pConn) return false;
    pConn->m_setAdvise.erase(strItem);
    return true;
}

bool CDDEInstance::OnRequest(const std::string& strTopic, const std::string& strItem, std::string* pstrData)
{
    const char* psz = nullptr;
    // Only these two topic and item pairs are answered, each with its own stored text.
    if (strTopic == "Tracking" && strItem == "TrackingData")
        psz = m_szOrbitronText;
    else if (strTopic == "NFW_DATA" && strItem == "NFW_SERVER")
        psz = m_szNovaText;
    if (!psz) return false;
    // The reply ends with a zero byte; the text length is bounded by the buffer's size minus one.
    pstrData->assign(psz, strnlen(psz, sizeof m_szNovaText - 1) + 1); // with the terminating zero
    return true;
}

int CDDEInstance::OnPoke(const std::string& strTopic, const std::string& strItem, const void* pData, std::size_t nSize)
{
    Log("Poke");
    char szBuffer[1024] = {};
    // At most 1023 bytes are copied into a zeroed buffer, so the text is always terminated; data
    // holding a zero byte is cut there by the comparison below.
    if (pData) std::memcpy(szBuffer, pData, std::min(nSize, sizeof szBuffer - 1));
    Log("Buffer: %s", szBuffer);
    const bool bOurs =
        (strTopic == "NFW_DATA" && strItem == "NFW_SERVER") || (strTopic == "Tracking" && strItem == "TrackingData");
    // Only the two tuning commands on the two known pairs are acknowledged; every other poke
    // returns 0.
    if (bOurs && (std::strcmp(szBuffer, "TUNE ON") == 0 || std::strcmp(szBuffer, "TUNE OFF") == 0)) return DDE_FACK;
    return 0;
}

bool CDDEInstance::OnDisconnect(HCONV hConv)
{
    Log("Interface terminated");
    CDDEConnection* pConn = FindConnection(hConv);
    // An unknown id returns false and only the log line above is written.
    if (!pConn) return false;
    if (m_pPendingConnection == pConn) m_pPendingConnection = nullptr;
    // The base OnDisconnect deletes the connection, whose destructor takes it off its server's
    // list; RemoveConnection then removes any entry still listed under that id.
    pConn->OnDisconnect();
    RemoveConnection(hConv);
    return true;
}

// ---------------------------------------------------------------------------
// CDDEObject, CDDEServer

CDDEObject::CDDEObject(CDDEInstance& instance, std::string strName)
    : m_instance(instance), m_strName(std::move(strName))
{
    // Every object registers itself with the instance for as long as it lives.
    m_instance.m_listServers.push_back(this);
}

CDDEObject::~CDDEObject()
{
    m_instance.m_listServers.remove(this);
    // Each conversation leaves the list as it goes: take them one by one.
    while (!m_listConnections.empty()) {
        // Each conversation is taken off the list and detached from the server before
        // OnDisconnect, so its destructor does not try to remove it from this list.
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
    // The names are copied first because Unregister erases from the map being walked.
    std::vector<std::string> astrNames;
    for (const auto& [strName, pListener] : m_mapListeners)
        astrNames.push_back(strName);
    for (const auto& strName : astrNames)
        Unregister(strName);
}

CDDEConnection* CDDEServer::OnAcceptConnection(const std::string&)
{
    // An allocation failure returns null, which OnConnect treats as a refused connect.
    return new (std::nothrow) CDDEConnection(this);
}

bool CDDEServer::Register(const std::string& strName)
{
    // The name is stored even when the registration fails.
    m_strName = strName;
    std::string strError;
    if (!IsValidDDEServiceName(strName)) {
        strError = "not a valid service name";
    } else if (m_mapListeners.count(strName)) {
        m_instance.Log("Registered, service=%s", strName.c_str());
        return true;
    } else if (MakeDDESocketFolder(&strError)) {
        const std::string strPath = GetDDESocketPath(strName).string();
        // A Unix socket address has a fixed-length path field; a path that would not fit with its
        // zero is refused here.
        if (strPath.size() >= sizeof(sockaddr_un::sun_path)) {
            strError = "the socket path is too long: " + strPath;
        } else {
            auto pListener = std::make_unique<CDDEListener>(m_instance, strName);
            if (pListener->Create(strPath, &strError)) {
                m_mapListeners[strName] = std::move(pListener);
                m_instance.Log("Registered, service=%s", strName.c_str());
                return true;
            }
        }
    }
    // Every failure leaves its reason as the instance's last error and logs it.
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
    // A connection detached by its server's destructor has no server and skips this.
    if (m_pServer) m_pServer->m_listConnections.remove(this);
    if (m_pLink) {
        // m_pLink is cleared before the link is deleted, so the connection no longer points at it
        // while the link's destructor runs.
        CDDELink* pLink = m_pLink;
        m_pLink = nullptr;
        delete pLink;
    }
}

bool CDDEConnection::OnDisconnect()
{
    delete this;
    return true;
}

bool CDDEConnection::Advise(const std::string& strItem, const char* pszData, int nLength, int nFormat)
{
    // The text is copied up to the buffer size minus one and always terminated; a null pointer
    // stores an empty text.
    const std::size_t nCopy = pszData ? strnlen(pszData, sizeof m_szAdviseData - 1) : 0;
    std::memcpy(m_szAdviseData, pszData ? pszData : "", nCopy);
    m_szAdviseData[nCopy] = '\0';
    // The byte count sent is clamped to 0 through the buffer size, independent of where the text
    // ends.
    m_nAdviseLength = std::clamp(nLength, 0, static_cast<int>(sizeof m_szAdviseData));
    m_nAdviseFormat = nFormat;
    // With no open link the data is still stored, the error is logged and false returned.
    if (!m_pLink || !m_pLink->IsOpen()) {
        CDDEInstance* pInstance = m_pServer ? &m_pServer->m_instance : CDDEInstance::Get();
        if (pInstance) {
            pInstance->SetLastError("the client is gone");
            pInstance->GetLastErrorText();
        }
        return false;
    }
    // An empty text, or an item without an advise loop, sends nothing yet counts as success.
    if (!HasAdviseLoop(strItem) || m_szAdviseData[0] == '\0')
        return true; // nobody asked for this item: nothing to send
    m_strPendingItem = strItem;
    // While an advise awaits its acknowledgement only the newest data and item are kept: three
    // calls in that time send just the last one once the acknowledgement arrives.
    if (!m_bAwaitingAck) SendAdvise();
    return true;
}

void CDDEConnection::SendAdvise()
{
    if (m_strPendingItem.empty() || !m_pLink) return;
    // The pending item is consumed before sending, so a failed send is not retried.
    const std::string strItem = std::move(m_strPendingItem);
    m_strPendingItem.clear();
    // The acknowledgement is awaited only when the link took the message.
    if (m_pLink->Advise(strItem, m_szAdviseData, static_cast<std::size_t>(m_nAdviseLength), m_nAdviseFormat))
        m_bAwaitingAck = true;
}

void CDDEConnection::OnAdviseAcknowledged()
{
    m_bAwaitingAck = false;
    // Sends whatever was stored while the last advise was awaited, if anything.
    SendAdvise();
}

// ---------------------------------------------------------------------------
// The sockets

namespace {

// Socket callbacks running now, and handlers of watches that ended inside
// one (deleted once none runs). The loop may still call such a handler in
// the same round (its source was not removed, so as not to pull a source
// from under the loop's round): it then stops watching its own socket.
int g_nCallbackDepth = 0;
// Handlers of watches ended during a callback, kept until g_nCallbackDepth is back at zero.
std::vector<CDDESocketWatch::CHandler*> g_apEndedHandlers;

void DeleteEndedHandlers();

} // namespace

class CDDESocketWatch::CHandler : public wxEventLoopSourceHandler {
public:
    CHandler(int fd, std::function<void()> fnReady) : m_fd(fd), m_fnReady(std::move(fnReady)) {}
    ~CHandler() override { Stop(); }
    void OnReadWaiting() override { Call(); }
    // Output is never watched, so write readiness is ignored.
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override { Call(); }

    // Watches the socket (again); false when the loop cannot.
    bool Watch()
    {
        // Adds a source only when none exists and the socket is still open, so repeated calls do
        // not add a second one.
        if (!m_pSource && m_fd >= 0)
            m_pSource = wxEventLoopBase::AddSourceForFD(m_fd, this, wxEVENT_SOURCE_INPUT | wxEVENT_SOURCE_EXCEPTION);
        return m_pSource != nullptr;
    }
    void Unwatch()
    {
        delete m_pSource;
        m_pSource = nullptr;
    }
    // Stops watching and closes the socket (the handler itself stays).
    void Stop()
    {
        Unwatch();
        // The handler owns the descriptor: stopping closes it, and a second Stop does nothing.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    bool m_bLive = true;
    wxEventLoopSource* m_pSource = nullptr;

private:
    void Call()
    {
        if (!m_bLive) {
            // An ended watch that the loop still calls (a closed socket keeps
            // signalling): this callback's own source may go.
            Stop();
            return;
        }
        ++g_nCallbackDepth;
        // The depth count keeps every handler, this one included, from being deleted while a
        // callback runs.
        m_fnReady(); // may end this watch: the handler stays until the depth is 0
        --g_nCallbackDepth;
    }
    std::function<void()> m_fnReady;
};

namespace {

void DeleteEndedHandlers()
{
    // Nothing is deleted while any socket callback runs; a later call outside one does it.
    if (g_nCallbackDepth > 0) return;
    // The list is emptied before the loop, so a deletion cannot change the vector being walked.
    for (CDDESocketWatch::CHandler* p : std::exchange(g_apEndedHandlers, {}))
        delete p;
}

} // namespace

CDDESocketWatch::CDDESocketWatch(int fd, std::function<void()> fnReady)
    : m_fd(fd), m_pHandler(new CHandler(fd, std::move(fnReady)))
{
    // IsOk reports whether the event loop accepted the socket; callers drop a watch that it did
    // not.
    m_bOk = m_pHandler->Watch();
}

CDDESocketWatch::~CDDESocketWatch()
{
    m_pHandler->m_bLive = false;
    // Outside any socket callback the handler can go at once, which also closes the socket.
    if (g_nCallbackDepth == 0) {
        delete m_pHandler;
        // Handlers ended inside a callback whose deferred deletion has not
        // run yet (the loop may end first) go too.
        DeleteEndedHandlers();
        return;
    }
    // Inside a socket callback (perhaps this watch's own): the peer is told
    // at once, the rest waits until the loop's round has ended.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    g_apEndedHandlers.push_back(m_pHandler);
    // Without an application object the handler stays queued until a watch is destroyed outside a
    // callback.
    if (wxAppConsole* pApp = wxAppConsole::GetInstance()) pApp->CallAfter([] { DeleteEndedHandlers(); });
}

bool CDDESocketWatch::SetWatching(bool bWatch)
{
    // Watching again can fail, and false is returned; stopping always succeeds.
    if (bWatch) return m_pHandler->Watch();
    m_pHandler->Unwatch();
    return true;
}

// ---------------------------------------------------------------------------
// CDDEListener

CDDEListener::CDDEListener(CDDEInstance& instance, std::string strService)
    : m_instance(instance), m_strService(std::move(strService))
{
    m_instance.m_listListeners.push_back(this);
}

CDDEListener::~CDDEListener()
{
    // Leaving the instance's list first means links ended below do not wake this listener.
    m_instance.m_listListeners.remove(this);
    m_timerRest.Stop();
    // Clearing deletes every waiting link, and with them their sockets.
    m_listWaiting.clear();
    // Destroying the watch closes the listening socket before its file is removed.
    m_pWatch.reset();
    if (!m_strPath.empty()) ::unlink(m_strPath.c_str());
}

bool CDDEListener::Create(const std::string& strPath, std::string* pstrError)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (strPath.size() >= sizeof addr.sun_path) {
        if (pstrError) *pstrError = "the socket path is too long: " + strPath;
        return false;
    }
    std::memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
    // An old socket of this service (a program that ended without removing
    // it) is replaced.
    struct stat st {};
    // Only a leftover socket is removed; any other file at the path makes bind fail below.
    if (::lstat(strPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(strPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        if (pstrError) *pstrError = "cannot listen on " + strPath + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    m_strPath = strPath;
    ::chmod(strPath.c_str(), 0600);
    m_pWatch = std::make_unique<CDDESocketWatch>(fd, [this] { OnReady(); });
    if (!m_pWatch->IsOk()) {
        if (pstrError) *pstrError = "the event loop cannot watch " + strPath;
        // Undoes the setup so a failed Create leaves no socket file and no listening socket
        // behind.
        m_pWatch.reset();
        ::unlink(strPath.c_str());
        m_strPath.clear();
        return false;
    }
    return true;
}

void CDDEListener::OnReady()
{
    // At most kMaxAcceptsPerCall clients are accepted per call; any left keep the socket readable,
    // so the loop calls again.
    for (int i = 0; i < kMaxAcceptsPerCall; ++i) {
        const int fd = ::accept4(m_pWatch->GetFd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Take(fd);
            continue;
        }
        // An interrupted or aborted accept is retried within the same count.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return; // none left
        // Out of descriptors (or kernel memory): the client stays queued and
        // the socket stays readable, so watching it now would only spin.
        const std::string strWhy = std::strerror(errno);
        m_instance.LogQuietly(m_instance.m_noDescriptorLine, "Cannot accept a connection (" + strWhy +
                                                                 "): trying again when a conversation ends or after " +
                                                                 std::to_string(kRestTime.count()) + " ms");
        // Stops watching and waits until a link ends or the rest timer runs out.
        Rest();
        return;
    }
}

void CDDEListener::Take(int fd)
{
    // A full instance gets one Fail byte, best effort, and the socket is closed without a link.
    if (m_instance.RefuseWhenFull()) {
        const std::string strFail = EncodeDDEAnswer(EDDEMessage::Fail);
        (void)::send(fd, strFail.data(), strFail.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(fd);
        return;
    }
    // Room in the waiting list: the oldest client is read a last time (its
    // connect may have come since) and dropped when it still has none.
    while (m_listWaiting.size() >= kMaxWaiting) {
        const std::size_t nWaiting = m_listWaiting.size();
        // A link answered or ended by this read leaves the list itself; when the count has not
        // changed the oldest is dropped, which deletes it.
        m_listWaiting.front()->OnReady(); // an answered or ended link leaves the list
        if (m_listWaiting.size() == nWaiting) m_listWaiting.pop_front();
    }
    auto pLink = std::make_unique<CDDELink>(this, m_instance, m_strService, fd);
    // When the loop cannot watch the socket the link is destroyed on return, which closes the
    // socket.
    if (!pLink->m_watch.IsOk()) return;
    CDDELink* p = pLink.get();
    m_listWaiting.push_back(std::move(pLink));
    // p is not used afterwards, because this call may already have dropped or released the link.
    p->OnReady(); // a client that sent its connect with the connection is answered now
}

void CDDEListener::Rest()
{
    m_pWatch->SetWatching(false);
    m_bResting = true;
    m_timerRest.StartOnce(static_cast<int>(kRestTime.count()));
}

void CDDEListener::Wake()
{
    // Only a resting listener is woken, so this runs for every ended link at little cost.
    if (!m_bResting) return;
    m_bResting = false;
    m_timerRest.Stop();
    // When watching cannot resume, the listener rests again.
    if (!m_pWatch->SetWatching(true)) Rest();
}

void CDDEListener::Drop(CDDELink* pLink)
{
    // Removing the owning pointer deletes the link.
    m_listWaiting.remove_if([pLink](const std::unique_ptr<CDDELink>& p) { return p.get() == pLink; });
}

CDDELink* CDDEListener::Release(CDDELink* pLink)
{
    for (auto it = m_listWaiting.begin(); it != m_listWaiting.end(); ++it) {
        if (it->get() == pLink) {
            CDDELink* p = it->release();
            m_listWaiting.erase(it);
            // Ownership passes to the caller; a null listener marks the link as carrying a
            // conversation.
            p->m_pListener = nullptr;
            return p;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CDDELink

CDDELink::CDDELink(CDDEListener* pListener, CDDEInstance& instance, std::string strService, int fd)
    : m_pListener(pListener), m_instance(instance), m_strService(std::move(strService)),
      m_watch(fd, [this] { OnReady(); }), m_stream(fd)
{
}

CDDELink::~CDDELink()
{
    // The peer is told only when the link is open and already carried a conversation.
    if (m_bOpen && m_hConv != 0) m_stream.Send(EncodeDDEMessage(EDDEMessage::Disconnect));
    // Wakes resting listeners, since this link's descriptor is about to be freed.
    m_instance.OnLinkEnded();
}

bool CDDELink::Send(const std::string& strBytes)
{
    if (m_bOpen && m_stream.Send(strBytes)) return true;
    // A client that does not read, or a broken socket: the loop's next call
    // finds the socket closed and ends the conversation.
    m_bOpen = false;
    ::shutdown(m_watch.GetFd(), SHUT_RDWR);
    return false;
}

bool CDDELink::Advise(const std::string& strItem, const void* pData, std::size_t nSize, int nFormat)
{
    return Send(EncodeDDEMessage(EDDEMessage::Advise, strItem, nFormat,
                                 std::string_view(static_cast<const char*>(pData), pData ? nSize : 0)));
}

void CDDELink::OnReady()
{
    // The read status is taken first, but every message read before a close is still decoded and
    // handled below.
    const bool bOpen = m_stream.ReadAvailable(kMaxReadPerCall) && m_bOpen;
    for (;;) {
        SDDEMessage msg;
        std::string strWhy;
        const EDDEDecode e = m_stream.Next(EDDEMessage::None, msg, strWhy);
        if (e == EDDEDecode::Incomplete) break;
        if (e == EDDEDecode::Refused) {
            m_instance.Log("Refused a message, the conversation ends: %s", strWhy.c_str());
            Lost();
            return;
        }
        // False means the link was deleted inside Handle, so no member may be touched after it.
        if (!Handle(msg)) return;
    }
    // A closed socket or a failed send ends the conversation only once all buffered input is used
    // up.
    if (!bOpen) Lost();
}

void CDDELink::Lost()
{
    m_bOpen = false;
    if (m_pListener) {
        // A link still waiting for its connect only has to leave the listener's list, which
        // deletes it.
        m_pListener->Drop(this); // deletes this
        return;
    }
    // The link is detached first, so the connection's destructor, run from OnDisconnect, does not
    // delete it a second time.
    if (CDDEConnection* pConn = m_instance.FindConnection(m_hConv)) pConn->m_pLink = nullptr;
    m_instance.OnDisconnect(m_hConv);
    delete this;
}

bool CDDELink::Handle(const SDDEMessage& msg)
{
    using E = EDDEMessage;
    if (m_pListener) {
        // Nothing but a connect before the conversation exists.
        if (msg.eCode != E::Connect) {
            m_instance.Log("Refused a message, the conversation ends: no connect first");
            Lost();
            return false;
        }
        // The limit is checked again, since other conversations may have opened since the socket
        // was taken.
        CDDEConnection* pConn = m_instance.RefuseWhenFull() ? nullptr : m_instance.OnConnect(m_strService, msg.strName);
        if (!pConn) {
            Send(EncodeDDEAnswer(E::Fail));
            Lost();
            return false;
        }
        // Ids start at 1 and only go up; 0 stays the mark of an unconfirmed conversation.
        static HCONV s_nNext = 1;
        m_hConv = s_nNext++;
        m_strTopic = msg.strName;
        // The link is released from the waiting list before the connect is confirmed and answered.
        pConn->m_pLink = m_pListener->Release(this);
        m_instance.OnConnectConfirm(m_hConv);
        Send(EncodeDDEAnswer(E::Connect));
        return true;
    }
    switch (msg.eCode) {
    case E::Request: {
        std::string strReply;
        // This reserved item answers with the result of the last poke, as text ending in a zero
        // byte.
        if (msg.strName == kPokeResultItem) {
            strReply = m_nLastPoke == DDE_FACK ? "FACK" : "NACK";
            strReply.push_back('\0');
        } else if (!m_instance.OnRequest(m_strTopic, msg.strName, &strReply)) {
            Send(EncodeDDEAnswer(E::Fail));
            break;
        }
        Send(EncodeDDEMessage(E::RequestReply, {}, 0, strReply, true));
        break;
    }
    case E::Poke:
        // A poke of the acknowledgement item lets the connection send its next pending advise; it
        // does not change the last poke result.
        if (msg.strName == kAdviseAckItem) {
            if (CDDEConnection* pConn = m_instance.FindConnection(m_hConv)) pConn->OnAdviseAcknowledged();
        } else {
            m_nLastPoke = m_instance.OnPoke(m_strTopic, msg.strName, msg.strData.data(), msg.strData.size());
        }
        break;
    case E::AdviseStart:
        // Each start or stop is answered with its own code on success and with Fail otherwise.
        Send(EncodeDDEAnswer(m_instance.OnAdviseStart(m_hConv, m_strTopic, msg.strName) ? E::AdviseStart : E::Fail));
        break;
    case E::AdviseStop:
        Send(EncodeDDEAnswer(m_instance.OnAdviseStop(m_hConv, msg.strName) ? E::AdviseStop : E::Fail));
        break;
    case E::Disconnect:
        m_bOpen = false;
        Lost();
        return false;
    default:
        break; // an execute, a stray failure: nothing to do
    }
    return true;
}
