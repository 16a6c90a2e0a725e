#include "feeds/DXSpotsWorker.h"

void CBackgroundThreadDXSpots::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    switch (pRequest->m_nRequest) {
    case DXSPOTS_LIMITS:
        m_nMaxAge = pRequest->m_nParam1;
        m_nMaxSpots = pRequest->m_nParam2;
        break;
    case DXSPOTS_DISCONNECT:
        break;  // never connected
    case DXSPOTS_CONNECT:
    case DXSPOTS_SUBSCRIBE:
        NotAvailable(pRequest->m_nRequest, "The DX-spot feed");
        break;
    default:
        break;
    }
}
