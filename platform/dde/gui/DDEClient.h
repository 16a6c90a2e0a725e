#pragma once
// CDDEClient: one client conversation with a service of the DDE layer
// (platform/dde/gui/DDE.h): connect to a service and topic, request or poke
// an item, or run an advise loop on it.
//
// Threads: the UI thread only. Connect, StartAdvise, Request and Poke wait
// for the server's answer; advise data and the end of the conversation
// arrive through the callbacks while the event loop runs. Every advise is
// acknowledged once m_fnAdvise has returned, so the server sends the next.
// A request or poke should not be made while an advise loop is running: the
// answer and an advise could cross.
#include <cstddef>
#include <functional>
#include <string>

class CDDEClientWxConnection;

class CDDEClient {
public:
    CDDEClient() = default;
    ~CDDEClient();
    CDDEClient(const CDDEClient&) = delete;
    CDDEClient& operator=(const CDDEClient&) = delete;

    // Ends any earlier conversation, then connects to the service's socket
    // and asks for the topic. False, with a reason, when there is no such
    // service, the socket folder is not this user's private folder, or the
    // server refuses the topic.
    bool Connect(const std::string& strService, const std::string& strTopic, std::string* pstrError = nullptr);
    bool IsConnected() const;
    // Ends the conversation (no callback).
    void Disconnect();

    bool StartAdvise(const std::string& strItem);
    bool StopAdvise(const std::string& strItem);
    // The item's data as the server sent it, or false.
    bool Request(const std::string& strItem, std::string* pstrData);
    // Pokes a text (sent with its terminating zero); true when the server
    // acknowledged it (FACK).
    bool Poke(const std::string& strItem, const std::string& strText);

    // Advise data: the item, the bytes and the clipboard format.
    std::function<void(const std::string& strItem, const char* pData, std::size_t nSize, int nFormat)> m_fnAdvise;
    // The server ended the conversation or went away.
    std::function<void()> m_fnDisconnected;

private:
    friend class CDDEClientWxConnection;
    void OnConnectionGone();

    CDDEClientWxConnection* m_pConn = nullptr;
};
