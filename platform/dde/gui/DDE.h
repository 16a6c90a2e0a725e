#pragma once
// The tracking server's dynamic data exchange: service objects, one object
// per conversation and the instance that routes every transaction, on
// Unix-domain sockets with the messages of wxWidgets IPC.
//
// Transport: a registered service listens on the socket
// "$XDG_RUNTIME_DIR/terravane/<service>" (without XDG_RUNTIME_DIR, the
// private folder "$TMPDIR/terravane-<uid>/dde"). The folder is created mode
// 0700 and must be a real folder owned by this user, so only this user's
// programs connect. Clients ask for a topic when they connect; they may then
// request an item, poke an item or start an advise loop on an item. The
// layer reads the messages itself (platform/dde/DDEWire.h), from what each
// socket holds, so a client never stops the event loop; a message that
// claims a name or data beyond the limits ends its conversation before any
// of it is read.
//
// Beyond plain wxWidgets IPC the layer adds two acknowledgements:
// - a poke is answered with FACK or a refusal: the client pokes, then asks
//   for the reserved item kPokeResultItem;
// - every advise is acknowledged by the client (a poke of the reserved item
//   kAdviseAckItem); until then the server keeps only the newest data for
//   that conversation and sends it when the acknowledgement arrives.
//
// Bounds on what local clients may hold: at most kMaxConversations
// conversations at once (a client beyond them is refused: a Fail answer,
// then its socket closes), at most CDDEListener::kMaxWaiting accepted
// clients that have not sent their connect yet, and when the process runs
// out of descriptors the listening socket rests until a conversation ends
// or a short pause has passed. So clients cannot take the descriptors the
// program needs for its own files, nor keep the event loop busy.
//
// Threads: the UI thread only; every handler runs from its event loop. The
// instance must outlive its servers; the process-wide pointer serves code
// that has no context (like the DDE callback of old).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class CDDEConnection;
class CDDEObject;
class CDDEServer;
class CDDELink;
class CDDEListener;

// The clipboard format of plain text (the value wxIPC_TEXT has too).
constexpr int CF_TEXT = 1;
// Results of a poke.
constexpr int DDE_FACK = 0x8000;

// The reserved items of the acknowledgements (never a real item name).
constexpr const char* kPokeResultItem = "\001poke-result";
constexpr const char* kAdviseAckItem = "\001advise-ack";

// The folder of the service sockets (created on demand, 0700) and one
// service's socket path. A service name is 1..64 characters of letters,
// digits, '_', '-' and '.', not starting with '.'.
std::filesystem::path GetDDESocketFolder();
bool IsValidDDEServiceName(const std::string& strName);
std::filesystem::path GetDDESocketPath(const std::string& strService);
// Creates the socket folder, or checks the existing one: a folder (not a
// link) owned by this user, without access for anyone else (a wider mode is
// tightened). False with a reason otherwise.
bool MakeDDESocketFolder(std::string* pstrError = nullptr);
// True when the folder exists, is a real folder owned by this user and only
// this user can open it (clients check it before they connect).
bool IsPrivateDDESocketFolder(std::string* pstrError = nullptr);

// Conversation handle: 0 for none.
using HCONV = std::uint32_t;

class CDDEInstance {
public:
    // The most conversations open at once, over all services. Tracking
    // clients are a handful; 64 is far beyond them and, with the clients
    // waiting for their connect and the listening socket, keeps the layer
    // at 81 descriptors at most: well within even a limit of 256 (the usual
    // one is 1,024), with the rest left for the program's files.
    static constexpr std::size_t kMaxConversations = 64;

    CDDEInstance();
    virtual ~CDDEInstance();
    CDDEInstance(const CDDEInstance&) = delete;
    CDDEInstance& operator=(const CDDEInstance&) = delete;

    // The process-wide instance (the one constructed last), or null.
    static CDDEInstance* Get();

    // Prepares the socket folder and gives the instance its identifier.
    // Calling it again does nothing and returns true. False (identifier
    // stays 0) when the folder cannot be used; GetLastErrorText says why.
    bool Initialize();

    // "DDE Server, <text>" to the log sink (printf-style).
    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    // The last error's text; logs "DDE Error: <text>".
    std::string GetLastErrorText();
    void SetLastError(std::string strError) { m_strLastError = std::move(strError); }

    CDDEServer* FindServer(const std::string& strName) const;
    CDDEConnection* FindConnection(HCONV hConv) const;
    // The conversations of every service.
    std::size_t CountConversations() const;
    // Unlinks (does not delete) the first conversation with that handle.
    void RemoveConnection(HCONV hConv);

    // Where log lines go; the application sets it to its log.
    std::function<void(const std::string&)> m_fnLog;

    // The transactions, as the transport delivers them (public for the
    // transport adapters; the names follow the old callback's table).
    CDDEConnection* OnConnect(const std::string& strService, const std::string& strTopic);
    bool OnConnectConfirm(HCONV hConv);
    bool OnAdviseStart(HCONV hConv, const std::string& strTopic, const std::string& strItem);
    bool OnAdviseStop(HCONV hConv, const std::string& strItem);
    // A request's data (with its terminating zero), or false for none.
    bool OnRequest(const std::string& strTopic, const std::string& strItem, std::string* pstrData);
    // DDE_FACK or 0.
    int OnPoke(const std::string& strTopic, const std::string& strItem, const void* pData, std::size_t nSize);
    bool OnDisconnect(HCONV hConv);

    CDDEConnection* m_pPendingConnection = nullptr;
    std::list<CDDEObject*> m_listServers;
    std::uint32_t m_idInst = 0;
    char m_szNovaText[256] = {};
    char m_szOrbitronText[256] = {};

private:
    friend class CDDEListener;
    friend class CDDELink;

    // A log line a client could repeat at will (one per refused client):
    // written at most once a minute, with the number left out since.
    struct SQuietLine {
        std::chrono::steady_clock::time_point tLast;
        bool bWritten = false;
        unsigned nLeftOut = 0;
    };
    static constexpr std::chrono::seconds kQuietInterval{60};
    void LogQuietly(SQuietLine& line, const std::string& strText);
    // True when a client must be refused (the conversations are full); the
    // refusal is logged quietly.
    bool RefuseWhenFull();
    // A client's socket was closed: listeners resting for want of
    // descriptors try again.
    void OnLinkEnded();

    std::string m_strLastError;
    std::list<CDDEListener*> m_listListeners;
    SQuietLine m_refusedLine;
    SQuietLine m_noDescriptorLine;
};

// A service object: a name and its conversations. It adds itself to the
// instance's list when constructed and leaves it when destroyed; its
// destructor disconnects and deletes every conversation.
class CDDEObject {
public:
    explicit CDDEObject(CDDEInstance& instance, std::string strName = {});
    virtual ~CDDEObject();
    CDDEObject(const CDDEObject&) = delete;
    CDDEObject& operator=(const CDDEObject&) = delete;

    CDDEInstance& m_instance;
    std::string m_strName;
    std::list<CDDEConnection*> m_listConnections;
};

class CDDEServer : public CDDEObject {
public:
    explicit CDDEServer(CDDEInstance& instance);
    ~CDDEServer() override;

    // A new conversation for any topic.
    virtual CDDEConnection* OnAcceptConnection(const std::string& strTopic);

    // Starts or stops listening under a service name; m_strName becomes the
    // name either way. Logged; false (with the error logged) on failure.
    bool Register(const std::string& strName);
    bool Unregister(const std::string& strName);
    bool IsRegistered(const std::string& strName) const { return m_mapListeners.count(strName) != 0; }

private:
    std::map<std::string, std::unique_ptr<CDDEListener>> m_mapListeners;
};

// One conversation, owned by its server's list.
class CDDEConnection {
public:
    explicit CDDEConnection(CDDEServer* pServer);
    virtual ~CDDEConnection();
    CDDEConnection(const CDDEConnection&) = delete;
    CDDEConnection& operator=(const CDDEConnection&) = delete;

    // Keeps the data (at most 4,095 characters and a zero) and sends it to
    // the client when it runs an advise loop on the item (once the client
    // acknowledged the previous advise). False, logged, when the client is
    // gone.
    virtual bool Advise(const std::string& strItem, const char* pszData, int nLength, int nFormat);
    virtual bool OnStartAdvise(const std::string& strTopic, const std::string& strItem) { return true; }
    // Deletes the conversation.
    virtual bool OnDisconnect();

    bool HasAdviseLoop(const std::string& strItem) const { return m_setAdvise.count(strItem) != 0; }

    CDDEServer* m_pServer = nullptr;
    std::string m_strTopic;
    HCONV m_hConv = 0;
    int m_nAdviseLength = 0;
    int m_nAdviseFormat = 0;
    char m_szAdviseData[4096] = {};

private:
    friend class CDDEInstance;
    friend class CDDELink;
    void SendAdvise();
    void OnAdviseAcknowledged();

    CDDELink* m_pLink = nullptr; // the transport, null once it is gone
    std::set<std::string> m_setAdvise; // items with an advise loop
    std::string m_strPendingItem;      // newest advise waiting for an acknowledgement
    bool m_bAwaitingAck = false;
};
