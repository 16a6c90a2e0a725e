/*
 * Declares the wxWidgets IPC adapters for a CDDEInstance. CDDEWxServer is a wxTCPServer for one
 * service whose OnAcceptConnection gets the requested topic. CDDEWxConnection is a wxConnection
 * for one conversation, identified by its HCONV, with the advise, request, poke and disconnect
 * callbacks overridden.
 */
#pragma once
// The wxWidgets IPC adapters of the DDE layer (internal to platform/dde).
#include <wx/ipc.h>

#include <string>

#include "platform/dde/gui/DDE.h"

class CDDEWxConnection : public wxConnection {
public:
    CDDEWxConnection(CDDEInstance& instance, HCONV hConv) : m_instance(instance), m_hConv(hConv) {}

    bool OnStartAdvise(const wxString& strTopic, const wxString& strItem) override;
    bool OnStopAdvise(const wxString& strTopic, const wxString& strItem) override;
    // Returns a pointer, not a copy, so the bytes it points to must still be valid after the call
    // returns; their length goes to pnSize.
    const void* OnRequest(const wxString& strTopic, const wxString& strItem, size_t* pnSize,
                          wxIPCFormat format) override;
    bool OnPoke(const wxString& strTopic, const wxString& strItem, const void* pData, size_t nSize,
                wxIPCFormat format) override;
    bool OnDisconnect() override;

    CDDEInstance& m_instance;
    HCONV m_hConv;

private:
    std::string m_strReply;
    int m_nLastPoke = 0;
};

class CDDEWxServer : public wxTCPServer {
public:
    CDDEWxServer(CDDEInstance& instance, std::string strService)
        : m_instance(instance), m_strService(std::move(strService))
    {
    }
    wxConnectionBase* OnAcceptConnection(const wxString& strTopic) override;

private:
    CDDEInstance& m_instance;
    std::string m_strService;
};
