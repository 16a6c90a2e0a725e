#pragma once
// What the three long-lived workers share: a request code whose service is
// not part of this build is logged once and otherwise ignored.
#include <set>

#include "feeds/BackgroundThread.h"

// Logs "<what> is not available in this build" once per request code.
class CWorkerBase : public CBackgroundThreadBase {
protected:
    void NotAvailable(int nRequest, const char* pszWhat);

private:
    std::set<int> m_anReported;
};
