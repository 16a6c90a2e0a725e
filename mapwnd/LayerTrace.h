#pragma once
// The per-layer timing trace of the map: with TERRAVANE_TRACE=1 in the
// environment every layer call of a pass logs its milliseconds to the
// application log ("Map layer <name>: <ms> ms"), so a slow layer is named.
// Without it a trace scope costs one load of a flag.
#include <chrono>

class CLayerTrace {
public:
    // Whether tracing is on: TERRAVANE_TRACE=1, read once; tests switch it.
    static bool IsEnabled();
    static void SetEnabled(bool bEnabled);

    // Times the scope it lives in when tracing is on; pszLayer must outlive it.
    explicit CLayerTrace(const char* pszLayer);
    ~CLayerTrace();
    CLayerTrace(const CLayerTrace&) = delete;
    CLayerTrace& operator=(const CLayerTrace&) = delete;

private:
    const char* m_pszLayer; // null: not tracing
    std::chrono::steady_clock::time_point m_tStart;
};
