#pragma once
// The "Background" worker: downloads and housekeeping, with its request
// codes.
#include <mutex>
#include <string>

#include "feeds/WorkerBase.h"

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
