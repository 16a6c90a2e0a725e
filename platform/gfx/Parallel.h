#pragma once
// How many OpenMP threads a loop gets. A parallel region costs a wake-up of
// the team and a join, and loops over a few hundred thousand pixels are bound
// by memory anyway: below about five million pixels one thread is faster.
// Every region of the map asks ParallelThreads for its team size, so the
// cap and the threshold hold everywhere:
//
//   #pragma omp parallel for num_threads(gfx::ParallelThreads(n)) if (gfx::ParallelThreads(n) > 1)
//
// The cap is the smaller of OpenMP's maximum (OMP_NUM_THREADS) and the
// processors this process may run on, and at most kMaxParallelThreads:
// more threads than cores only take turns. SetParallelThreadCap changes it
// for the whole process (benchmarks compare 1, 2 and all threads); any
// thread may read it.
//
// The waiting threads of a team must sleep, not spin, between regions, or
// they take the cores the window's thread and the desktop need: see
// PassiveWait.h for the program's entry files.
#include <cstddef>

namespace gfx {

// Work below this many pixels (or pixel-like steps) runs on one thread.
constexpr std::size_t kParallelMinPixels = 5'000'000;
// No team grows beyond this, however many cores there are.
constexpr int kMaxParallelThreads = 8;

// The team size for nWork steps: 1 below nMinWork, else the cap. Loops whose
// steps are much dearer than a pixel copy (trigonometry per pixel, a path
// per spot) pass their own, smaller threshold.
int ParallelThreads(std::size_t nWork, std::size_t nMinWork = kParallelMinPixels);

// The cap (at least 1). nThreads 0 restores the default.
int GetParallelThreadCap();
// The calling thread's number in its team (0 outside a parallel region): an
// index into per-thread scratch.
int ParallelThreadIndex();
void SetParallelThreadCap(int nThreads);

} // namespace gfx
