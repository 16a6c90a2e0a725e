#pragma once
// The socket side of the DDE layer (internal to platform/dde): a socket
// watched from the event loop, the listening socket of a service and the
// link of one conversation. Every read is of what the socket holds at that
// moment and every message is bounded (platform/dde/DDEWire.h), so a peer
// can neither stop the event loop nor make it hold more than one message of
// the limits' size.
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "platform/dde/DDEWire.h"
#include "platform/dde/gui/DDE.h"

// Calls fnReady from the event loop while the socket has input or was
// closed. Owns the descriptor and closes it once the loop no longer watches
// it; a watch that ends inside one of the loop's socket callbacks is taken
// apart after that callback has returned.
class CDDESocketWatch {
public:
    CDDESocketWatch(int fd, std::function<void()> fnReady);
    ~CDDESocketWatch();
    CDDESocketWatch(const CDDESocketWatch&) = delete;
    CDDESocketWatch& operator=(const CDDESocketWatch&) = delete;

    // False when the event loop cannot watch the socket.
    bool IsOk() const { return m_bOk; }
    int GetFd() const { return m_fd; }
    // Stops or starts watching (the socket stays open); may be called from
    // the watch's own callback. False when the loop cannot watch it again.
    bool SetWatching(bool bWatch);

    class CHandler;

private:
    int m_fd;
    CHandler* m_pHandler; // owns the loop's source; outlives this watch inside a callback
    bool m_bOk = false;
};

class CDDEListener;

// One client's conversation, server side. Until the client's connect it
// belongs to its listener; once a conversation takes it, to that
// CDDEConnection.
class CDDELink {
public:
    // Read from the socket in one call of the loop: room for the largest
    // message (a 255-byte item and 4,096 bytes of data) with its header.
    // A client that sends without pause is served a piece at a time, so the
    // loop's round stays short for every other socket and for a signal.
    static constexpr std::size_t kMaxReadPerCall = 8 * 1024;

    CDDELink(CDDEListener* pListener, CDDEInstance& instance, std::string strService, int fd);
    // Tells a connected client the conversation ends, then closes.
    ~CDDELink();
    CDDELink(const CDDELink&) = delete;
    CDDELink& operator=(const CDDELink&) = delete;

    bool IsOpen() const { return m_bOpen; }
    // Sends advise data; false when the link is broken.
    bool Advise(const std::string& strItem, const void* pData, std::size_t nSize, int nFormat);

private:
    friend class CDDEListener;
    void OnReady();
    // Handles one message; false when this link is gone.
    bool Handle(const SDDEMessage& msg);
    bool Send(const std::string& strBytes);
    // The client left or broke the link: the conversation ends and this
    // link is deleted.
    void Lost();

    CDDEListener* m_pListener; // null once a conversation owns the link
    CDDEInstance& m_instance;
    std::string m_strService;
    std::string m_strTopic;
    HCONV m_hConv = 0;
    bool m_bOpen = true;
    int m_nLastPoke = 0;
    CDDESocketWatch m_watch;
    CDDEStream m_stream;
};

// A service's listening socket. Clients are accepted as they come, a few
// dozen per call of the loop; each is read at once, so one that sent its
// connect with the connection is answered there and then.
class CDDEListener {
public:
    // Clients that have not yet sent their connect: beyond this the oldest
    // is read a last time and, still without a connect, dropped.
    static constexpr std::size_t kMaxWaiting = 16;
    // Connections the kernel holds for the listener until it accepts them
    // (capped by net.core.somaxconn). They cost no descriptor of ours and a
    // few KiB of kernel memory each, so a burst of a thousand clients that
    // connect at once waits there to be answered instead of being turned
    // away as busy.
    static constexpr int kBacklog = 1024;
    // Clients accepted in one call of the loop, so that a burst does not hold
    // up the rest of the program.
    static constexpr int kMaxAcceptsPerCall = 64;
    // Out of descriptors, the listener rests until a conversation ends or
    // this time has passed.
    static constexpr std::chrono::milliseconds kRestTime{100};

    CDDEListener(CDDEInstance& instance, std::string strService);
    // Stops listening and removes the socket; links still waiting for their
    // connect are closed, conversations go on.
    ~CDDEListener();
    CDDEListener(const CDDEListener&) = delete;
    CDDEListener& operator=(const CDDEListener&) = delete;

    // Listens on strPath (an old socket there is replaced). False with a
    // reason.
    bool Create(const std::string& strPath, std::string* pstrError);

private:
    friend class CDDELink;
    friend class CDDEInstance;
    class CRestTimer : public wxTimer {
    public:
        explicit CRestTimer(CDDEListener& listener) : m_listener(listener) {}
        void Notify() override { m_listener.Wake(); }

    private:
        CDDEListener& m_listener;
    };

    void OnReady();
    // Takes one accepted client: refused when the conversations are full,
    // else read at once and kept waiting for its connect when it has none.
    void Take(int fd);
    // Stops watching the listening socket for want of descriptors.
    void Rest();
    // Watches it again after a rest.
    void Wake();
    void Drop(CDDELink* pLink);
    CDDELink* Release(CDDELink* pLink);

    CDDEInstance& m_instance;
    std::string m_strService;
    std::string m_strPath;
    std::unique_ptr<CDDESocketWatch> m_pWatch;
    std::list<std::unique_ptr<CDDELink>> m_listWaiting;
    CRestTimer m_timerRest{*this};
    bool m_bResting = false;
};
