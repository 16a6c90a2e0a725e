#pragma once
// What the "Rotator" worker does with each of its requests: it owns the one
// protocol object (which owns the open serial port) and the serial-trace
// flag, and answers with "Terravane::nMsgPortStatus" (wParam 101, lParam 1
// open / 0 closed) and "Terravane::nMsgHeading10" (wParam 0, lParam the
// heading in whole degrees times 10, or -1 when it could not be read).
//
// Threading: Serve runs on the worker's thread only, one request at a time;
// g_csRotatorPort is held while the port is closed, and while the protocol
// object is replaced and its port opened.
//
// A port that goes away (an unplugged USB adapter) ends the connection: the
// owner given to the open gets a message-box request naming the port and the
// reason, and a port status of 0.
#include <memory>
#include <mutex>

#include "feeds/BackgroundThread.h"
#include "feeds/RotatorProtocols.h"

extern std::recursive_mutex g_csRotatorPort;

// The heading message's lParam for a heading that could not be read.
constexpr int kHeading10Unknown = -1;

class CRotatorLink {
public:
    enum : int {
        ROTATOR_STOP = 201,
        ROTATOR_CLOSE = 202,
        ROTATOR_OPEN = 203,
        ROTATOR_GET_HEADING = 204,
        ROTATOR_ROTATE_CCW = 205,
        ROTATOR_ROTATE_CW = 206,
        ROTATOR_SET_HEADING = 209,
        ROTATOR_SET_TRACE = 211,
    };
    // wParam of the port status message.
    static constexpr int kPortStatusParam = 101;

    CRotatorLink() = default;
    ~CRotatorLink();
    CRotatorLink(const CRotatorLink&) = delete;
    CRotatorLink& operator=(const CRotatorLink&) = delete;

    // Serves one request (codes above; others are ignored).
    void Serve(const CBackgroundRequest& request);

    // The whole degrees a set-heading request in tenths turns to: rounded
    // (halves up for non-negative values, truncated towards zero after
    // adding 5), then brought into 0..359.
    static int DegreesFromTenths(int nTenths);

    bool GetTrace() const { return m_bTrace; }
    // The protocol object, for tests; null before the first open.
    const CProtocolBase* GetProtocol() const { return m_pProtocol.get(); }

private:
    void Open(const CBackgroundRequest& request);
    void PostPortStatus(IMessageTarget* pTarget, bool bOpen);
    void PostHeading(IMessageTarget* pTarget, int nHeading);
    // After an exchange: a port that went away ends the connection.
    void CheckLost();

    bool m_bTrace = false;
    std::unique_ptr<CProtocolBase> m_pProtocol;
    bool m_bLostReported = false;
};
