#pragma once
// The "Rotator" worker: the serial port and the rotator protocol, with its
// request codes.
#include <atomic>

#include "feeds/WorkerBase.h"

class CBackgroundThreadComms : public CWorkerBase {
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
    std::atomic<bool> m_bTrace{false};

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;
};
