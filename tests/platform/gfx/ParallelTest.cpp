// The team sizes of the OpenMP loops: one thread below the work threshold,
// the cap above it, and the cap never beyond the cores or the hard limit.
#include <gtest/gtest.h>

#include <omp.h>

#include "platform/gfx/Parallel.h"

namespace {

class ParallelCap : public ::testing::Test {
protected:
    void TearDown() override { gfx::SetParallelThreadCap(0); }
};

TEST_F(ParallelCap, SmallWorkRunsOnOneThread)
{
    gfx::SetParallelThreadCap(4);
    EXPECT_EQ(gfx::ParallelThreads(0), 1);
    EXPECT_EQ(gfx::ParallelThreads(1920 * 1080), 1); // a whole 1080p frame is still too little
    EXPECT_EQ(gfx::ParallelThreads(gfx::kParallelMinPixels - 1), 1);
    EXPECT_EQ(gfx::ParallelThreads(gfx::kParallelMinPixels), 4);
    // Dear steps bring their own threshold.
    EXPECT_EQ(gfx::ParallelThreads(31, 32), 1);
    EXPECT_EQ(gfx::ParallelThreads(32, 32), 4);
}

TEST_F(ParallelCap, DefaultCapFollowsTheCores)
{
    gfx::SetParallelThreadCap(0);
    const int n = gfx::GetParallelThreadCap();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, gfx::kMaxParallelThreads);
    EXPECT_LE(n, omp_get_num_procs());
    EXPECT_LE(n, omp_get_max_threads());
    gfx::SetParallelThreadCap(1000);
    EXPECT_EQ(gfx::GetParallelThreadCap(), gfx::kMaxParallelThreads);
    gfx::SetParallelThreadCap(-3);
    EXPECT_EQ(gfx::GetParallelThreadCap(), n);
}

TEST_F(ParallelCap, RegionRunsWithTheTeamItWasGiven)
{
    for (int nCap : {1, 2}) {
        gfx::SetParallelThreadCap(nCap);
        const int nTeam = gfx::ParallelThreads(gfx::kParallelMinPixels);
        int nSeen = 0;
#pragma omp parallel num_threads(nTeam) if (nTeam > 1)
        {
#pragma omp single
            nSeen = omp_get_num_threads();
        }
        // OpenMP may give fewer threads than asked (a nested or limited run), never more.
        EXPECT_GE(nSeen, 1);
        EXPECT_LE(nSeen, nCap);
    }
}

} // namespace
