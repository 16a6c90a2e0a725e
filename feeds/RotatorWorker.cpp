/*
 * Implements the rotator worker: frame-side calls queue requests, and ProcessRequest serves them
 * on the worker thread against the one protocol object it owns. Trace, open and close are handled
 * even before any open; every other request needs a protocol object and is dropped without one.
 * Replies go back as posted heading and port-status messages, and a lost port is reported at most
 * once per open.
 */
#include "feeds/RotatorWorker.h"

#include "core/AppLog.h"
#include "core/MessageTarget.h"
#include "core/RegisteredMessages.h"

// Held around replacing, opening, closing and destroying the protocol object; recursive, so the
// holder may lock it again.
std::recursive_mutex g_csRotatorPort;

namespace {

// Sets the port's one-shot trace flag for the life of the object, so that
// the exchange is logged even with the serial trace off.
class CTraceOnce {
public:
    // Cleared in the destructor, so the forced trace covers only the commands in the enclosing
    // scope.
    explicit CTraceOnce(CSerialPort& port) : m_port(port) { m_port.m_bTraceOnce = true; }
    ~CTraceOnce() { m_port.m_bTraceOnce = false; }

private:
    CSerialPort& m_port;
};

} // namespace

CBackgroundThreadComms::~CBackgroundThreadComms()
{
    if (IsRunning()) Stop();
    std::lock_guard lock(g_csRotatorPort);
    m_pProtocol.reset();
}

void CBackgroundThreadComms::RequestStop()
{
    PostRequest(ROTATOR_STOP);
}

void CBackgroundThreadComms::RequestHeading(IMessageTarget* pFrame)
{
    CBackgroundRequest* pRequest = AllocRequest(ROTATOR_GET_HEADING);
    pRequest->m_pReplyWnd = pFrame;
    QueueRequest(pRequest);
}

void CBackgroundThreadComms::RequestSetHeading(IMessageTarget* pFrame, int nTenths)
{
    CBackgroundRequest* pRequest = AllocRequest(ROTATOR_SET_HEADING);
    pRequest->m_pReplyWnd = pFrame;
    pRequest->m_nParam1 = nTenths;
    QueueRequest(pRequest);
}

int CBackgroundThreadComms::DegreesFromTenths(int nTenths)
{
    // Rounds halves up for positive values, then wraps: 1234 gives 123, 3595 gives 360 and so 0,
    // -25 gives -2 and so 358. The 64-bit sum cannot overflow at INT_MAX.
    const long long nDegrees = (static_cast<long long>(nTenths) + 5) / 10; // truncated towards zero
    return static_cast<int>(((nDegrees % 360) + 360) % 360);
}

void CBackgroundThreadComms::PostPortStatus(IMessageTarget* pTarget, bool bOpen)
{
    if (!pTarget) return;
    CPostedMessage msg;
    msg.nMsg = tvmsg::Terravane::nMsgPortStatus;
    msg.wParam = kPortStatusParam;
    msg.lParam = bOpen ? 1 : 0;
    pTarget->PostMessage(std::move(msg));
}

void CBackgroundThreadComms::PostHeading(IMessageTarget* pTarget, int nHeading)
{
    if (!pTarget) return;
    CPostedMessage msg;
    msg.nMsg = tvmsg::Terravane::nMsgHeading10;
    msg.wParam = 0;
    // 123 degrees goes out as 1230; unknown stays -1 rather than -10.
    msg.lParam = nHeading == kHeadingUnknown ? kHeading10Unknown : static_cast<std::int64_t>(nHeading) * 10;
    pTarget->PostMessage(std::move(msg));
}

void CBackgroundThreadComms::CheckLost()
{
    // Reported at most once per open; Open clears the flag.
    if (!m_pProtocol || !m_pProtocol->IsLost() || m_bLostReported) return;
    m_bLostReported = true;
    IMessageTarget* pOwner = m_pProtocol->GetOwner();
    if (!pOwner) return;
    CPostedMessage box;
    box.nMsg = tvmsg::Terravane::nMsgMessageBox;
    box.payload = CMessageBoxRequest{Format("The connection to %s was lost - %s", m_pProtocol->GetPortName().c_str(),
                                            m_pProtocol->GetLostReason().c_str()),
                                     "Rotator", kMessageBoxIconWarning};
    pOwner->PostMessage(std::move(box));
    PostPortStatus(pOwner, false);
}

void CBackgroundThreadComms::Open(const CBackgroundRequest& request)
{
    bool bOpen = false;
    {
        std::lock_guard lock(g_csRotatorPort);
        // With the old object gone first, an unknown protocol type leaves no object, and later
        // commands are dropped.
        m_pProtocol.reset(); // closes the old port
        m_bLostReported = false;
        switch (request.m_nParam1) {
        case 0:
        case 1:
        case 2:
        case 4: {
            auto pProtocol = std::make_unique<CProtocolERCV4>();
            // Type 4 runs the V4 class with GS-232B commands; 0 to 2 use the type as the command
            // set.
            pProtocol->SetProtocol(request.m_nParam1 == 4 ? CProtocolBase::GS232B : request.m_nParam1);
            m_pProtocol = std::move(pProtocol);
            break;
        }
        case 3:
            m_pProtocol = std::make_unique<CProtocolERCMini>();
            break;
        default:
            AppLog("Rotator: unknown protocol type %d", request.m_nParam1);
            break;
        }
        if (m_pProtocol) {
            m_pProtocol->m_bTrace = m_bTrace;
            const SReplyWaits waits = [this] {
                const std::lock_guard waitsLock(m_csReplyWaits);
                return m_replyWaitsForTests;
            }();
            if (waits.nSilenceMs > 0)
                m_pProtocol->SetReplyByteTimeoutForTests(waits.nSilenceMs, waits.nFirstReplyByteMs);
            bOpen = m_pProtocol->Open(request.m_pReplyWnd, request.m_strParam1, request.m_strParam2);
        }
    }
    // The status goes out after the lock is released, and Initialise runs only on an open port,
    // outside the lock.
    PostPortStatus(request.m_pReplyWnd, bOpen);
    if (bOpen) m_pProtocol->Initialise();
}

void CBackgroundThreadComms::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    const CBackgroundRequest& request = *pRequest;
    switch (request.m_nRequest) {
    case ROTATOR_SET_TRACE:
        m_bTrace = request.m_nParam1 != 0;
        if (m_pProtocol) m_pProtocol->m_bTrace = m_bTrace;
        return;
    case ROTATOR_OPEN:
        Open(request);
        CheckLost();
        return;
    case ROTATOR_CLOSE: {
        std::lock_guard lock(g_csRotatorPort);
        // The object is kept after a close, and a closed status is posted even when nothing was
        // opened.
        if (m_pProtocol) m_pProtocol->Close();
        PostPortStatus(request.m_pReplyWnd, false);
        return;
    }
    default:
        break;
    }

    if (!m_pProtocol) return; // nothing opened yet
    switch (request.m_nRequest) {
    case ROTATOR_STOP: {
        // Commands are traced even with the serial trace off; heading polls are not wrapped, so
        // they are logged only with it on.
        CTraceOnce once(*m_pProtocol);
        m_pProtocol->Stop();
        break;
    }
    case ROTATOR_GET_HEADING:
        PostHeading(request.m_pReplyWnd, m_pProtocol->GetAzimuth());
        break;
    case ROTATOR_ROTATE_CCW: {
        CTraceOnce once(*m_pProtocol);
        m_pProtocol->RotateCCW();
        break;
    }
    case ROTATOR_ROTATE_CW: {
        CTraceOnce once(*m_pProtocol);
        m_pProtocol->RotateCW();
        break;
    }
    case ROTATOR_SET_HEADING: {
        {
            CTraceOnce once(*m_pProtocol);
            m_pProtocol->SetAzimuth(DegreesFromTenths(request.m_nParam1));
        }
        PostHeading(request.m_pReplyWnd, m_pProtocol->GetAzimuth());
        break;
    }
    default:
        break;
    }
    CheckLost();
}
