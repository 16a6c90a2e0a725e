/*
 * Logs each request code's missing service only once, however often it arrives.
 */
#include "feeds/WorkerBase.h"

void CWorkerBase::NotAvailable(int nRequest, const char* pszWhat)
{
    if (m_anReported.insert(nRequest).second) Log("%s is not available in this build", pszWhat);
}
