/*
 * Builds the two zoom tables and moves along them. Rectangular-map percentages grow geometrically
 * up to 8000, and azimuthal ranges are a fixed list; the lookups map a percentage to a table
 * index.
 */
#include "core/ZoomSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// m starts at 1; each step takes v = 100 m, rounds it (8000 at the most),
// keeps it when it grows, and multiplies m by 1 + v / 10000, up to 8000.
std::vector<int> BuildZoomPercent()
{
    std::vector<int> an;
    double m = 1.0;
    double v = 0.0;
    do {
        v = m * 100.0;
        long u = std::lround(v);
        if (u >= 8000) u = 8000;
        // The first steps are 100, 101 and 102 (from 102.02); the check keeps the list strictly
        // rising.
        if (an.empty() || u > an.back()) an.push_back(static_cast<int>(u));
        m *= 1.0 + v / 10000.0;
    } while (v < 8000.0);
    return an;
}

} // namespace

std::span<const int> GetZoomPercentSteps()
{
    // Built once, on the first call; the span stays valid for the rest of the program.
    static const std::vector<int> an = BuildZoomPercent();
    return an;
}

std::span<const int> GetRangePercentSteps()
{
    static constexpr int an[] = {100, 120, 140, 160, 180, 200, 250, 300, 350, 400, 450,
                                 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000};
    return an;
}

int NearestZoomStep(std::span<const int> anSteps, int nPercent)
{
    int nBest = 0;
    // The strict < keeps the earlier index on a tie, and an empty table gives 0.
    for (size_t i = 1; i < anSteps.size(); ++i)
        if (std::abs(anSteps[i] - nPercent) < std::abs(anSteps[static_cast<size_t>(nBest)] - nPercent))
            nBest = static_cast<int>(i);
    return nBest;
}

int StepZoomPercent(std::span<const int> anSteps, int nPercent, int nSteps)
{
    if (anSteps.empty()) return nPercent;
    const int nLast = static_cast<int>(anSteps.size()) - 1;
    const int nPos = NearestZoomStep(anSteps, nPercent);
    // With the range table, 260 is nearest to 250 (index 6), so +1 gives 300 and -10 clamps to
    // index 0, which is 100; long keeps a large nSteps from overflowing.
    const long nNew = std::clamp(static_cast<long>(nPos) + nSteps, 0L, static_cast<long>(nLast));
    return anSteps[static_cast<size_t>(nNew)];
}

int FindZoomStep(std::span<const int> anSteps, int nPercent)
{
    for (size_t i = 0; i < anSteps.size(); ++i)
        if (anSteps[i] == nPercent) return static_cast<int>(i);
    // A percentage that is not in the table gives the same 0 as the first step.
    return 0;
}
