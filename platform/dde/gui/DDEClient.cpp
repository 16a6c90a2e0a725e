#include "platform/dde/gui/DDEClient.h"

#include <wx/ipc.h>

#include <cstring>
#include <filesystem>

#include "platform/dde/gui/DDE.h"

class CDDEClientWxConnection : public wxConnection {
public:
    explicit CDDEClientWxConnection(CDDEClient* pOwner) : m_pOwner(pOwner) {}

    bool OnAdvise(const wxString&, const wxString& strItem, const void* pData, size_t nSize,
                  wxIPCFormat format) override
    {
        if (m_pOwner && m_pOwner->m_fnAdvise)
            m_pOwner->m_fnAdvise(strItem.utf8_string(), static_cast<const char*>(pData), nSize,
                                 static_cast<int>(format));
        // The callback may have ended the conversation.
        if (m_pOwner && m_pOwner->m_pConn == this) Poke(kAdviseAckItem, "", 1, wxIPC_TEXT);
        return true;
    }

    bool OnDisconnect() override
    {
        CDDEClient* pOwner = m_pOwner;
        m_pOwner = nullptr;
        if (pOwner) pOwner->OnConnectionGone();
        delete this;
        return true;
    }

    CDDEClient* m_pOwner;
};

namespace {

class CDDEWxClient : public wxTCPClient {
public:
    explicit CDDEWxClient(CDDEClient* pOwner) : m_pOwner(pOwner) {}
    wxConnectionBase* OnMakeConnection() override { return new CDDEClientWxConnection(m_pOwner); }

private:
    CDDEClient* m_pOwner;
};

} // namespace

CDDEClient::~CDDEClient()
{
    Disconnect();
}

bool CDDEClient::IsConnected() const
{
    return m_pConn && m_pConn->GetConnected();
}

void CDDEClient::Disconnect()
{
    if (!m_pConn) return;
    CDDEClientWxConnection* pConn = m_pConn;
    m_pConn = nullptr;
    pConn->m_pOwner = nullptr;
    pConn->Disconnect();
    delete pConn;
}

void CDDEClient::OnConnectionGone()
{
    m_pConn = nullptr;
    if (m_fnDisconnected) m_fnDisconnected();
}

bool CDDEClient::Connect(const std::string& strService, const std::string& strTopic, std::string* pstrError)
{
    Disconnect();
    std::string strError;
    if (!IsValidDDEServiceName(strService)) {
        strError = "not a valid service name";
    } else if (!IsPrivateDDESocketFolder(&strError)) {
        // strError says why
    } else {
        const std::filesystem::path path = GetDDESocketPath(strService);
        std::error_code ec;
        if (!std::filesystem::is_socket(path, ec)) {
            strError = "no server for this service";
        } else {
            CDDEWxClient client(this);
            wxConnectionBase* pConn =
                client.MakeConnection("localhost", wxString::FromUTF8(path.string()), wxString::FromUTF8(strTopic));
            if (pConn) {
                m_pConn = static_cast<CDDEClientWxConnection*>(pConn);
                return true;
            }
            strError = "the server refused the connection";
        }
    }
    if (pstrError) *pstrError = strError;
    return false;
}

bool CDDEClient::StartAdvise(const std::string& strItem)
{
    return IsConnected() && m_pConn->StartAdvise(wxString::FromUTF8(strItem));
}

bool CDDEClient::StopAdvise(const std::string& strItem)
{
    return IsConnected() && m_pConn->StopAdvise(wxString::FromUTF8(strItem));
}

bool CDDEClient::Request(const std::string& strItem, std::string* pstrData)
{
    if (!IsConnected()) return false;
    size_t nSize = 0;
    const void* p = m_pConn->Request(wxString::FromUTF8(strItem), &nSize, wxIPC_TEXT);
    if (!p) return false;
    pstrData->assign(static_cast<const char*>(p), nSize);
    return true;
}

bool CDDEClient::Poke(const std::string& strItem, const std::string& strText)
{
    if (!IsConnected() || !m_pConn->Poke(wxString::FromUTF8(strItem), strText.c_str(), strText.size() + 1, wxIPC_TEXT))
        return false;
    std::string strResult;
    return Request(kPokeResultItem, &strResult) && std::strcmp(strResult.c_str(), "FACK") == 0;
}
