#pragma once
// The three long-lived workers the main frame owns: "Rotator" (serial port and
// rotator protocol), "DX Spots" (MQTT client and spot store) and "Background"
// (downloads and housekeeping), with their request codes. The frame starts
// them, queues their first requests and stops them at close. A request whose
// service is not part of this build is logged once and otherwise ignored.
#include <atomic>
#include <set>
#include <string>

#include "feeds/BackgroundThread.h"
#include "feeds/DXSpotsThread.h"

// Logs "<what> is not available in this build" once per request code.
class CWorkerBase : public CBackgroundThreadBase {
protected:
    void NotAvailable(int nRequest, const char* pszWhat);

private:
    std::set<int> m_anReported;
};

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

class CBackgroundThreadMain : public CWorkerBase {
public:
    enum : int {
        BACKGROUND_DGD = 202,
        BACKGROUND_DSD = 203,
        BACKGROUND_DST = 204,
        BACKGROUND_WWV = 205,
        BACKGROUND_AURORA = 206,
        BACKGROUND_SATELLITES = 207,
        BACKGROUND_GUID = 209,
        BACKGROUND_CHECK_UPDATES = 210,
    };
    // The install identifier as text; empty until one is known.
    std::string GetInstallId() const;

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;

private:
    mutable std::mutex m_csId;
    std::string m_strInstallId;
};
