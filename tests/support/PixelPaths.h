#pragma once
// The pixel paths of this process (gfx::PixelPath and the ones below it) for
// tests that hold them against one another: each path's work is done with
// the kernels capped at it. The widest is the processor's own, or the one
// TERRAVANE_PIXEL_PATH caps it at (as CTest runs the pixel tests once more
// for each narrower path). For test executables that link the gfx layer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/PixelOver.h"

namespace tvtest {

// The paths from the one in effect down to the plain code.
inline std::vector<gfx::EPixelPath> PixelPaths()
{
    std::vector<gfx::EPixelPath> aPaths;
    for (int n = static_cast<int>(gfx::PixelPath()); n >= 0; --n)
        aPaths.push_back(static_cast<gfx::EPixelPath>(n));
    return aPaths;
}

// fn() once on each of PixelPaths(), the path named in failures.
template <class Fn>
void ForEachPixelPath(Fn&& fn)
{
    for (const gfx::EPixelPath ePath : PixelPaths()) {
        SCOPED_TRACE(testing::Message() << "pixel path " << gfx::PixelPathName(ePath));
        const gfx::CPixelPathCap cap(ePath);
        fn(ePath);
    }
}

} // namespace tvtest
