/*
 * CBackgroundThreadMain is the concrete worker. ProcessRequest maps each request code to one call
 * on a CBackgroundDownloads, which is created on first use with this object as its host and the
 * catalogue and main satellite set beforehand. The install identifier is copied under m_csId, so
 * other threads read it through GetInstallId.
 */
#include "feeds/BackgroundWorker.h"

#include "core/AppFolders.h"
#include "core/SettingsStore.h"

CBackgroundThreadMain::CBackgroundThreadMain() = default;

CBackgroundThreadMain::~CBackgroundThreadMain()
{
    // Stopped here, in the derived destructor, so the thread ends while ProcessRequest still
    // exists; by the time the base destructor runs, the derived part is gone.
    Stop();
}

void CBackgroundThreadMain::SetSatellites(CSatelliteDefnList* pCatalogue, CSatelliteDefn* pMainSatellite)
{
    // Only stored here; Downloads passes them on when it first creates its object, so a later call
    // does not reach one already created.
    m_pCatalogue = pCatalogue;
    m_pMainSatellite = pMainSatellite;
}

std::string CBackgroundThreadMain::GetInstallId() const
{
    // Pairs with the write under the same lock in the BACKGROUND_GUID case.
    std::lock_guard lock(m_csId);
    return m_strInstallId;
}

void CBackgroundThreadMain::RequestSatelliteData(const std::string& strUrl, const std::string& strFallback,
                                                 const std::string& strDataSet, int nMode, int nNoradId)
{
    // Slot layout that the BACKGROUND_SATELLITES case reads back: texts are URL, fallback, data
    // set; numbers are mode, NORAD id.
    CBackgroundRequest* pRequest = AllocRequest(BACKGROUND_SATELLITES);
    pRequest->m_strParam1 = strUrl;
    pRequest->m_strParam2 = strFallback;
    pRequest->m_strParam3 = strDataSet;
    pRequest->m_nParam1 = nMode;
    pRequest->m_nParam2 = nNoradId;
    QueueRequest(pRequest);
}

CBackgroundDownloads& CBackgroundThreadMain::Downloads()
{
    // Created on the first request, on the worker thread, which is the only caller from
    // ProcessRequest.
    if (!m_pDownloads) {
        m_pDownloads = std::make_unique<CBackgroundDownloads>(static_cast<IBackgroundHost&>(*this),
                                                              CMySettingsStore::Get(), CAppFolders::GetWorkFolder());
        m_pDownloads->SetSatellites(m_pCatalogue, m_pMainSatellite);
    }
    return *m_pDownloads;
}

void CBackgroundThreadMain::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    using E = CBackgroundDownloads::ESpaceWeather;
    switch (pRequest->m_nRequest) {
    case BACKGROUND_GUID: {
        Downloads().LoadGuid();
        std::lock_guard lock(m_csId);
        m_strInstallId = Downloads().GetGuidText();
        break;
    }
    case BACKGROUND_DGD:
        Downloads().LoadSpaceWeather(E::DGD);
        break;
    case BACKGROUND_DSD:
        Downloads().LoadSpaceWeather(E::DSD);
        break;
    case BACKGROUND_DST:
        Downloads().LoadSpaceWeather(E::DST);
        break;
    case BACKGROUND_WWV:
        Downloads().LoadSpaceWeather(E::WWV);
        break;
    case BACKGROUND_AURORA:
        Downloads().LoadAurora();
        break;
    case BACKGROUND_SATELLITES:
        Downloads().LoadSatelliteData(pRequest->m_strParam1, pRequest->m_strParam2, pRequest->m_strParam3,
                                      pRequest->m_nParam1, pRequest->m_nParam2);
        break;
    case BACKGROUND_CHECK_UPDATES:
        // The reply message number travels as an int in nParam1 and is cast back here.
        Downloads().CheckUpdates(pRequest->m_strParam1, pRequest->m_pReplyWnd,
                                 static_cast<unsigned>(pRequest->m_nParam1));
        break;
    case BACKGROUND_COUNTRY_DATABASE:
        Downloads().LoadCountryDatabase(pRequest->m_strParam1, pRequest->m_pReplyWnd,
                                        static_cast<unsigned>(pRequest->m_nParam1));
        break;
    // Unknown codes, and any without a case here, are ignored.
    default:
        break;
    }
}
