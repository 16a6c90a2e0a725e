/*
 * Client side of the service sockets: it connects to a registered service, then makes blocking
 * calls (advise start or stop, request, poke) that send one message and wait up to s_answerTimeout
 * for its answer. Messages arriving between calls are read from the event loop through the socket
 * watch and handed to HandleInput. Connect must succeed before any other call. Every failure goes
 * through End, which drops the stream and watch and, except inside Connect, reports the loss
 * through m_fnDisconnected from the event loop. The shared alive flag, cleared by the destructor,
 * keeps deferred tasks from touching a destroyed object.
 */
#include "platform/dde/gui/DDEClient.h"

#include <wx/app.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dde/gui/DDE.h"
#include "platform/dde/gui/DDELink.h"

CDDEClient::CDDEClient() = default;

CDDEClient::~CDDEClient()
{
    *m_pAlive = false;
    // The flag is cleared first, so tasks queued earlier with CallAfter do nothing once this
    // object is gone.
    Disconnect();
}

bool CDDEClient::IsConnected() const
{
    return m_pStream != nullptr;
}

void CDDEClient::Disconnect()
{
    if (!m_pStream) return;
    m_pStream->Send(EncodeDDEMessage(EDDEMessage::Disconnect));
    m_pStream.reset();
    m_pWatch.reset();
}

void CDDEClient::End(const std::string& strWhy, bool bNotify)
{
    m_strError = strWhy;
    m_pStream.reset();
    m_pWatch.reset();
    if (!bNotify) return;
    // From the event loop: the caller of a failed call may go on using this
    // object, and the callback may delete it.
    std::weak_ptr<bool> alive = m_pAlive;
    // The flag is checked both for expiry and for false: after the destructor clears it, the
    // callback is skipped.
    auto fnTell = [this, alive] {
        if (!alive.expired() && *alive.lock() && m_fnDisconnected) m_fnDisconnected();
    };
    if (wxAppConsole* pApp = wxAppConsole::GetInstance())
        pApp->CallAfter(fnTell);
    else
        fnTell();
}

bool CDDEClient::Connect(const std::string& strService, const std::string& strTopic, std::string* pstrError)
{
    Disconnect();
    std::string strError;
    // The checks run in order: the service name, then the folder's privacy, then the socket file
    // and its path length. The first one that fails sets strError.
    if (!IsValidDDEServiceName(strService)) {
        strError = "not a valid service name";
    } else if (!IsPrivateDDESocketFolder(&strError)) {
        // strError says why
    } else {
        const std::filesystem::path path = GetDDESocketPath(strService);
        std::error_code ec;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string strPath = path.string();
        // The path must leave room for its terminating zero in sun_path, hence >= rather than >.
        if (!std::filesystem::is_socket(path, ec) || strPath.size() >= sizeof addr.sun_path) {
            strError = "no server for this service";
        } else {
            std::memcpy(addr.sun_path, strPath.c_str(), strPath.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                // A nonblocking Unix socket gives EAGAIN when the server's backlog is full, which
                // is reported as busy rather than refused.
                strError = errno == EAGAIN ? "the server is busy" : "the server refused the connection";
                if (fd >= 0) ::close(fd);
            } else {
                m_pWatch = std::make_unique<CDDESocketWatch>(fd, [this] { OnReady(); });
                m_pStream = std::make_unique<CDDEStream>(fd);
                SDDEMessage answer;
                if (!m_pWatch->IsOk()) {
                    // Notify is false because Connect reports its failure through its return
                    // value, not the callback.
                    End("the event loop cannot watch the socket", false);
                } else if (!Call(EncodeDDEMessage(EDDEMessage::Connect, strTopic), EDDEMessage::Connect, answer)) {
                    // m_strError says why
                } else if (answer.eCode != EDDEMessage::Connect) {
                    End("the server refused the connection", false);
                } else {
                    // The connect answer may have arrived together with advises or further bytes,
                    // which need handing on.
                    HandLaterIfWaiting();
                    return true;
                }
                // Each failure in this branch has already called End, so m_strError holds the
                // reason.
                strError = m_strError;
            }
        }
    }
    m_strError = strError;
    if (pstrError) *pstrError = strError;
    return false;
}

bool CDDEClient::Call(const std::string& strBytes, EDDEMessage eAwaited, SDDEMessage& answer)
{
    if (!m_pStream) return false;
    std::string strWhy = "the connection failed";
    // A failed connect is not reported through the callback; Connect's caller learns of it from
    // the return value.
    const bool bConnect = eAwaited == EDDEMessage::Connect;
    if (m_pStream->Send(strBytes) &&
        m_pStream->WaitFor(eAwaited, answer, std::chrono::steady_clock::now() + s_answerTimeout, strWhy) ==
            EDDEDecode::Message)
        return true;
    // Reached on a failed send, on a timeout, or on a refused message; strWhy carries what WaitFor
    // set.
    End(strWhy, !bConnect);
    return false;
}

void CDDEClient::HandLaterIfWaiting()
{
    // Advises that came with an answer, or bytes read with it, are handed on
    // from the event loop: the socket may not signal again for them.
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    if (!m_pStream || (m_pStream->m_queue.empty() && !m_pStream->HasInput()) || !pApp) return;
    std::weak_ptr<bool> alive = m_pAlive;
    pApp->CallAfter([this, alive] {
        if (!alive.expired() && *alive.lock() && m_pStream) HandleInput(true);
    });
}

bool CDDEClient::StartAdvise(const std::string& strItem)
{
    SDDEMessage answer;
    const bool bOk = Call(EncodeDDEMessage(EDDEMessage::AdviseStart, strItem), EDDEMessage::AdviseStart, answer) &&
                     answer.eCode == EDDEMessage::AdviseStart;
    HandLaterIfWaiting();
    return bOk;
}

bool CDDEClient::StopAdvise(const std::string& strItem)
{
    SDDEMessage answer;
    const bool bOk = Call(EncodeDDEMessage(EDDEMessage::AdviseStop, strItem), EDDEMessage::AdviseStop, answer) &&
                     answer.eCode == EDDEMessage::AdviseStop;
    HandLaterIfWaiting();
    return bOk;
}

bool CDDEClient::Request(const std::string& strItem, std::string* pstrData)
{
    SDDEMessage answer;
    const bool bOk = Call(EncodeDDEMessage(EDDEMessage::Request, strItem, CF_TEXT), EDDEMessage::RequestReply,
                          answer) &&
                     answer.eCode == EDDEMessage::RequestReply;
    if (bOk) *pstrData = std::move(answer.strData);
    HandLaterIfWaiting();
    return bOk;
}

bool CDDEClient::Poke(const std::string& strItem, const std::string& strText)
{
    if (!m_pStream) return false;
    // The data keeps the terminating zero, matching the form the server's request data has.
    const std::string strData(strText.c_str(), strText.size() + 1); // with the zero
    if (!m_pStream->Send(EncodeDDEMessage(EDDEMessage::Poke, strItem, CF_TEXT, strData))) {
        End("the connection failed", true);
        return false;
    }
    std::string strResult;
    // The poke's outcome arrives as the reply to a request for the reserved item. strcmp ignores
    // the zero that ends the reply.
    return Request(kPokeResultItem, &strResult) && std::strcmp(strResult.c_str(), "FACK") == 0;
}

void CDDEClient::OnReady()
{
    if (!m_pStream) return;
    // ReadAvailable's result says whether the socket is still open. Messages already read are
    // handled before a closed socket ends the conversation.
    HandleInput(m_pStream->ReadAvailable());
}

void CDDEClient::HandleInput(bool bOpen)
{
    // A local copy keeps the flag itself alive even if a callback deletes this object.
    const std::shared_ptr<bool> alive = m_pAlive;
    while (m_pStream) {
        SDDEMessage msg;
        if (!m_pStream->m_queue.empty()) {
            msg = std::move(m_pStream->m_queue.front());
            m_pStream->m_queue.pop_front();
        } else {
            std::string strWhy;
            // None accepts any message. Incomplete leaves the loop until the socket signals again.
            const EDDEDecode e = m_pStream->Next(EDDEMessage::None, msg, strWhy);
            if (e == EDDEDecode::Incomplete) break;
            if (e == EDDEDecode::Refused) {
                End("refused the server's message: " + strWhy, true);
                return;
            }
        }
        switch (msg.eCode) {
        case EDDEMessage::Advise:
            if (m_fnAdvise) m_fnAdvise(msg.strName, msg.strData.data(), msg.strData.size(), msg.nFormat);
            // The callback may have ended the conversation or this object.
            if (!*alive || !m_pStream) return;
            // The acknowledgement is a poke of a single zero. The server holds later advises for
            // this conversation until it arrives.
            m_pStream->Send(EncodeDDEMessage(EDDEMessage::Poke, kAdviseAckItem, CF_TEXT, std::string(1, '\0')));
            break;
        case EDDEMessage::Disconnect:
            End("the server ended the conversation", true);
            return;
        case EDDEMessage::Request:
        case EDDEMessage::AdviseStart:
        case EDDEMessage::AdviseStop:
            // The client serves no items, so every server-side request or advise loop is answered
            // with Fail.
            m_pStream->Send(EncodeDDEAnswer(EDDEMessage::Fail)); // nothing to offer the server
            break;
        default:
            break;
        }
    }
    // Closure is reported only after every queued and buffered message has been handed on.
    if (!bOpen && m_pStream) End("the server closed the connection", true);
}
