/*
 * The cap is one atomic, where 0 means unset. The first reader computes the default and publishes
 * it, and ParallelThreadIndex passes OpenMP's thread number through.
 */
#include "platform/gfx/Parallel.h"

#include <omp.h>

#include <algorithm>
#include <atomic>

namespace gfx {

namespace {

// 0: not chosen yet (the default is computed on first use).
std::atomic<int> g_nCap{0};

int DefaultCap()
{
    // For example, with an OpenMP maximum of 16 and 12 processors, the minimum is 12, which the
    // clamp cuts to 8.
    const int n = std::min(omp_get_max_threads(), omp_get_num_procs());
    return std::clamp(n, 1, kMaxParallelThreads);
}

} // namespace

int GetParallelThreadCap()
{
    int n = g_nCap.load(std::memory_order_relaxed);
    if (n <= 0) {
        n = DefaultCap();
        int nExpected = 0;
        // This stores only over 0, so the reload returns any cap another thread set in the
        // meantime.
        g_nCap.compare_exchange_strong(nExpected, n, std::memory_order_relaxed);
        n = g_nCap.load(std::memory_order_relaxed);
    }
    return n;
}

void SetParallelThreadCap(int nThreads)
{
    g_nCap.store(nThreads > 0 ? std::min(nThreads, kMaxParallelThreads) : 0, std::memory_order_relaxed);
}

int ParallelThreads(std::size_t nWork, std::size_t nMinWork)
{
    if (nWork < nMinWork) return 1;
    return GetParallelThreadCap();
}

int ParallelThreadIndex()
{
    return omp_get_thread_num();
}

} // namespace gfx
