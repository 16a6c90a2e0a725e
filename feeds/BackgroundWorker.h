#pragma once
// The "Background" worker: downloads and housekeeping, with its request
// codes. What each request does is CBackgroundDownloads' (see there for the
// messages the frame receives).
#include <memory>
#include <mutex>
#include <string>

#include "feeds/BackgroundDownloads.h"
#include "feeds/WorkerBase.h"

class CBackgroundThreadMain : public CWorkerBase, private IBackgroundHost {
public:
    enum : int {
        BACKGROUND_DGD = 202,
        BACKGROUND_DSD = 203,
        BACKGROUND_DST = 204,
        BACKGROUND_WWV = 205,
        BACKGROUND_AURORA = 206,
        BACKGROUND_SATELLITES = 207, // text 1 URL, 2 fallback URL, 3 data set; int 1 mode, 2 tracked NORAD id
        BACKGROUND_GUID = 209,
        BACKGROUND_CHECK_UPDATES = 210,    // text 1 status URL with query; reply window; int 1 reply message
        BACKGROUND_COUNTRY_DATABASE = 211, // text 1 target file; reply window; int 1 reply message
    };
    CBackgroundThreadMain();
    ~CBackgroundThreadMain() override;

    // Set before Start: the window that receives the answers (the main
    // frame), and the catalogue and tracked satellite that element sets fill.
    void SetMainWindow(IMessageTarget* pFrame) { m_pMainWindow = pFrame; }
    void SetSatellites(CSatelliteDefnList* pCatalogue, CSatelliteDefn* pMainSatellite);

    // The install identifier as text; empty until one is known.
    std::string GetInstallId() const;

    // Request-posting operations (UI thread).
    void RequestDGD() { PostRequest(BACKGROUND_DGD); }
    void RequestDSD() { PostRequest(BACKGROUND_DSD); }
    void RequestDST() { PostRequest(BACKGROUND_DST); }
    void RequestWWV() { PostRequest(BACKGROUND_WWV); }
    void RequestAurora() { PostRequest(BACKGROUND_AURORA); }
    void RequestSatelliteData(const std::string& strUrl, const std::string& strFallback, const std::string& strDataSet,
                              int nMode, int nNoradId);

protected:
    void ProcessRequest(CBackgroundRequest* pRequest, int nRemaining) override;

private:
    // IBackgroundHost
    void Log(const std::string& strText) override { CBackgroundThreadBase::Log("%s", strText.c_str()); }
    void Trace(const std::string& strText) override { CBackgroundThreadBase::Trace("%s", strText.c_str()); }
    IMessageTarget* GetMainWindow() override { return m_pMainWindow; }
    const std::atomic<bool>* GetStopFlag() override { return &m_bStop; }

    CBackgroundDownloads& Downloads();

    IMessageTarget* m_pMainWindow = nullptr;
    CSatelliteDefnList* m_pCatalogue = nullptr;
    CSatelliteDefn* m_pMainSatellite = nullptr;
    std::unique_ptr<CBackgroundDownloads> m_pDownloads; // made on the worker's first request
    mutable std::mutex m_csId;
    std::string m_strInstallId;
};
