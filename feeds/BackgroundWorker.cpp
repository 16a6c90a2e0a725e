#include "feeds/BackgroundWorker.h"

std::string CBackgroundThreadMain::GetInstallId() const
{
    std::lock_guard lock(m_csId);
    return m_strInstallId;
}

void CBackgroundThreadMain::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    switch (pRequest->m_nRequest) {
    case BACKGROUND_GUID:
        NotAvailable(pRequest->m_nRequest, "The install identifier");
        break;
    case BACKGROUND_DGD:
    case BACKGROUND_DSD:
    case BACKGROUND_DST:
    case BACKGROUND_WWV:
        NotAvailable(BACKGROUND_DGD, "The space-weather download");
        break;
    case BACKGROUND_AURORA:
        NotAvailable(pRequest->m_nRequest, "The aurora download");
        break;
    case BACKGROUND_SATELLITES:
        NotAvailable(pRequest->m_nRequest, "The satellite-element download");
        break;
    case BACKGROUND_CHECK_UPDATES:
        NotAvailable(pRequest->m_nRequest, "The update check");
        break;
    default:
        break;
    }
}
