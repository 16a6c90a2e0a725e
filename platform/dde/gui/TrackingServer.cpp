/*
 * Keeps and pushes the tracking text of the two tracking interfaces, and switches which of their
 * service names is registered. PublishTrackingText picks the buffer, item and service from
 * nFormat, stores the text, then advises it to each conversation of that service found on the
 * instance. SwitchTrackerService updates the caller's mode and leaves at most one of the two
 * services registered.
 */
#include "platform/dde/gui/TrackingServer.h"

#include <cstring>
#include <vector>

void PublishTrackingText(CDDEInstance& instance, int nFormat, const char* pszText)
{
    char* pszBuffer = nullptr;
    const char* pszItem = nullptr;
    const char* pszService = nullptr;
    if (nFormat == 1) {
        pszBuffer = instance.m_szNovaText;
        pszItem = kNovaItem;
        pszService = kNovaService;
    } else if (nFormat == 2) {
        pszBuffer = instance.m_szOrbitronText;
        pszItem = kOrbitronItem;
        pszService = kOrbitronService;
    } else {
        return;
    }
    // A null text counts as empty. The length is capped one below the size of the Nova buffer,
    // which leaves room for the terminating zero written two lines down.
    const std::size_t nLength = pszText ? strnlen(pszText, sizeof instance.m_szNovaText - 1) : 0;
    std::memcpy(pszBuffer, pszText ? pszText : "", nLength);
    pszBuffer[nLength] = '\0';

    CDDEServer* pServer = instance.FindServer(pszService);
    if (!pServer) return;
    // A copy: a conversation whose client is gone may leave the list.
    const std::vector<CDDEConnection*> aConnections(pServer->m_listConnections.begin(),
                                                    pServer->m_listConnections.end());
    for (CDDEConnection* pConn : aConnections)
        pConn->Advise(pszItem, pszBuffer, static_cast<int>(nLength) + 1, CF_TEXT);
}

void SwitchTrackerService(CDDEServer& server, int& nTrackerMode, int nMode)
{
    // An unchanged mode returns early, so a repeated call does not unregister and register the
    // service again.
    if (nMode == nTrackerMode) return;
    nTrackerMode = nMode;
    switch (nMode) {
    case 0:
        server.Unregister(kOrbitronService);
        server.Unregister(kNovaService);
        break;
    case 1:
        server.Unregister(kOrbitronService);
        server.Register(kNovaService);
        break;
    case 2:
        server.Unregister(kNovaService);
        server.Register(kOrbitronService);
        break;
    default:
        break;
    }
}
