#pragma once
// The "DX Spots" worker: the MQTT client and the spot store, with its
// request codes.
#include <atomic>

#include "feeds/WorkerBase.h"

class CBackgroundThreadDXSpots : public CWorkerBase {
public:
    CBackgroundThreadDXSpots() { SetDebugTrace(true); }
    enum : int {
        DXSPOTS_CONNECT = 201,
        DXSPOTS_DISCONNECT = 202,
        DXSPOTS_SUBSCRIBE = 203,
        DXSPOTS_MESSAGE = 204,
        DXSPOTS_CONNECTION_LOST = 205,
        DXSPOTS_LIMITS = 206,
        DXSPOTS_TRACE_TEXT = 208,
    };
    std::atomic<int> m_nMaxAge{3600};   // seconds
    std::atomic<int> m_nMaxSpots{100};

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;
};
