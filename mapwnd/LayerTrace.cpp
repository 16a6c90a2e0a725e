/*
 * Turns on the per-layer timing from the environment once, or from SetEnabled, and times a scope
 * from construction to destruction.
 */
#include "mapwnd/LayerTrace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/AppLog.h"

namespace {

// -1: not read yet, 0 off, 1 on.
std::atomic<int> g_nTrace{-1};

} // namespace

bool CLayerTrace::IsEnabled()
{
    int n = g_nTrace.load(std::memory_order_relaxed);
    if (n < 0) {
        const char* psz = std::getenv("TERRAVANE_TRACE");
        // Only the exact value "1" turns tracing on; any other value, or none, turns it off.
        n = psz && std::strcmp(psz, "1") == 0 ? 1 : 0;
        g_nTrace.store(n, std::memory_order_relaxed);
    }
    return n == 1;
}

void CLayerTrace::SetEnabled(bool bEnabled)
{
    // Also stops the environment from being read later, because the flag is no longer -1.
    g_nTrace.store(bEnabled ? 1 : 0, std::memory_order_relaxed);
}

CLayerTrace::CLayerTrace(const char* pszLayer) : m_pszLayer(IsEnabled() ? pszLayer : nullptr)
{
    // The clock is read only when tracing, so a scope costs no time measurement otherwise.
    if (m_pszLayer) m_tStart = std::chrono::steady_clock::now();
}

CLayerTrace::~CLayerTrace()
{
    // A null name means tracing was off when the scope began, even if it was switched on since.
    if (!m_pszLayer) return;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - m_tStart;
    AppLog("Map layer %s: %.2f ms", m_pszLayer, elapsed.count());
}
