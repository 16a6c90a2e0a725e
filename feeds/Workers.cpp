/*
 * Serves the rotator and background workers' requests in a build that lacks their services. Each
 * unavailable service is logged once through NotAvailable, and its requests are then dropped. The
 * rotator's trace flag is still kept, and the install identifier is read under its lock.
 */
#include "feeds/Workers.h"

void CWorkerBase::NotAvailable(int nRequest, const char* pszWhat)
{
    if (m_anReported.insert(nRequest).second)
        Log("%s is not available in this build", pszWhat);
}

void CBackgroundThreadComms::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    switch (pRequest->m_nRequest) {
    case ROTATOR_SET_TRACE:
        // Stored even though no exchange runs, so GetTrace reports the last request.
        m_bTrace = pRequest->m_nParam1 != 0;
        break;
    case ROTATOR_CLOSE:
        break;  // no port is ever open
    case ROTATOR_STOP:
    case ROTATOR_OPEN:
    case ROTATOR_GET_HEADING:
    case ROTATOR_ROTATE_CCW:
    case ROTATOR_ROTATE_CW:
    case ROTATOR_SET_HEADING:
        NotAvailable(pRequest->m_nRequest, "The rotator link");
        break;
    // Unknown codes are ignored without a log line.
    default:
        break;
    }
}

std::string CBackgroundThreadMain::GetInstallId() const
{
    // m_csId guards m_strInstallId, and the string is returned by value, so the caller's copy
    // outlives the lock.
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
        // All four space-weather requests log under BACKGROUND_DGD, so the whole download is
        // reported in one line, whichever request comes first.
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
