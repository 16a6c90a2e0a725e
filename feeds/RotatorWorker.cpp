#include "feeds/RotatorWorker.h"

void CBackgroundThreadComms::ProcessRequest(CBackgroundRequest* pRequest, int)
{
    switch (pRequest->m_nRequest) {
    case ROTATOR_SET_TRACE:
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
    default:
        break;
    }
}
