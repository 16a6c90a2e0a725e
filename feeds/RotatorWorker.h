#pragma once
// The "Rotator" worker: all traffic with the antenna rotator controller runs
// on its thread, so that a slow or silent controller never blocks the UI. It
// owns the one protocol object (which owns the open serial port) and the
// serial-trace flag, and answers with "Terravane::nMsgPortStatus" (wParam
// 101, lParam 1 open / 0 closed) and "Terravane::nMsgHeading10" (wParam 0,
// lParam the heading in whole degrees times 10, or kHeading10Unknown when it
// could not be read: never 0, which is north).
//
// Threading: requests are served on the worker's thread, one at a time;
// g_csRotatorPort is held while the port is closed, and while the protocol
// object is replaced and its port opened. The answers cross to the UI thread
// as posted messages with plain integers.
//
// A port that goes away (an unplugged USB adapter) ends the connection: the
// window given to the open gets a message-box request naming the port and the
// reason, and a port status of 0. An open error is shown by that window too,
// never by the worker.
#include <atomic>
#include <memory>
#include <mutex>

#include "feeds/RotatorProtocols.h"
#include "feeds/WorkerBase.h"

extern std::recursive_mutex g_csRotatorPort;

// The heading message's lParam for a heading that could not be read.
constexpr int kHeading10Unknown = -1;

class CBackgroundThreadComms : public CWorkerBase {
public:
    enum : int {
        ROTATOR_STOP = 201,
        ROTATOR_CLOSE = 202,       // reply window optional
        ROTATOR_OPEN = 203,        // param 1 protocol type, text 1 port, text 2 speed, reply window
        ROTATOR_GET_HEADING = 204, // reply window
        ROTATOR_ROTATE_CCW = 205,
        ROTATOR_ROTATE_CW = 206,
        ROTATOR_SET_HEADING = 209, // param 1 heading in tenths of a degree, reply window
        ROTATOR_SET_TRACE = 211,   // param 1 non-zero: trace every exchange
    };
    // wParam of the port status message.
    static constexpr int kPortStatusParam = 101;

    ~CBackgroundThreadComms() override;

    // Posting operations of the frame (UI thread).
    void RequestStop();
    void RequestHeading(IMessageTarget* pFrame);
    void RequestSetHeading(IMessageTarget* pFrame, int nTenths);

    // The whole degrees a set-heading request in tenths turns to: (tenths +
    // 5) / 10 truncated towards zero, then brought into 0..359.
    static int DegreesFromTenths(int nTenths);

    // For tests, while the worker is idle: the trace flag and the protocol
    // object (null before the first open).
    bool GetTrace() const { return m_bTrace; }
    const CProtocolBase* GetProtocol() const { return m_pProtocol.get(); }
    // For tests whose scripted controller may answer late (a loaded machine,
    // a sanitizer build): the waits for reply bytes, in ms, that the port of
    // every later open uses (see CSerialPort::SetReplyByteTimeoutForTests:
    // the silence that ends an exchange, and the first byte of an awaited
    // reply, 0 for the same); a silence of 0 (the start) keeps the port's own
    // 100 ms. Any thread may set them.
    void SetReplyByteTimeoutForTests(int nSilenceMs, int nFirstReplyByteMs = 0)
    {
        const std::lock_guard lock(m_csReplyWaits);
        m_replyWaitsForTests = SReplyWaits{nSilenceMs, nFirstReplyByteMs};
    }

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;

private:
    void Open(const CBackgroundRequest& request);
    void PostPortStatus(IMessageTarget* pTarget, bool bOpen);
    void PostHeading(IMessageTarget* pTarget, int nHeading);
    // After an exchange: a port that went away ends the connection.
    void CheckLost();

    bool m_bTrace = false;
    std::unique_ptr<CProtocolBase> m_pProtocol;
    bool m_bLostReported = false;
    struct SReplyWaits {
        int nSilenceMs = 0;
        int nFirstReplyByteMs = 0;
    };
    // Set and read together under the lock, so an open never takes half an
    // update.
    std::mutex m_csReplyWaits;
    SReplyWaits m_replyWaitsForTests;
};
