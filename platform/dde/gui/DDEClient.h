#pragma once
// CDDEClient: one client conversation with a service of the DDE layer
// (platform/dde/gui/DDE.h): connect to a service and topic, request or poke
// an item, or run an advise loop on it.
//
// Threads: the UI thread only. Connect, StartAdvise, Request and Poke wait
// for the server's answer, at most kAnswerTimeout; advise data and the end
// of the conversation arrive through the callbacks while the event loop
// runs (an advise that crosses an answer is kept and handed on after it).
// Every advise is acknowledged once m_fnAdvise has returned, so the server
// sends the next.
//
// The server's messages are read with the bounds of platform/dde/DDEWire.h:
// one that claims more ends the conversation at once (GetLastError says
// why), before any of it is read.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/dde/DDEWire.h"

class CDDESocketWatch;

class CDDEClient {
public:
    CDDEClient();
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
    // The server ended the conversation or went away, or its messages were
    // refused.
    std::function<void()> m_fnDisconnected;

    // Why the last conversation ended or the last call failed.
    const std::string& GetLastError() const { return m_strError; }

    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};
    // The wait for an answer of every client from now on (kAnswerTimeout
    // unless a test widens it for a slow machine).
    static void SetAnswerTimeout(std::chrono::milliseconds timeout) { s_answerTimeout = timeout; }

private:
    static inline std::chrono::milliseconds s_answerTimeout = kAnswerTimeout;

    // Sends a message and waits for its answer; false (the conversation
    // ended, the reason kept) when it does not come.
    bool Call(const std::string& strBytes, EDDEMessage eAwaited, SDDEMessage& answer);
    // The messages read so far, and what the socket holds.
    void OnReady();
    void HandleInput(bool bOpen);
    // Ends the conversation (the reason kept); with bNotify, m_fnDisconnected
    // is called from the event loop.
    void End(const std::string& strWhy, bool bNotify);
    void HandLaterIfWaiting();

    std::unique_ptr<CDDESocketWatch> m_pWatch;
    std::unique_ptr<CDDEStream> m_pStream;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
    std::string m_strError;
};
