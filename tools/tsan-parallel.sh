#!/usr/bin/env bash
# Builds the map-window tests with clang's ThreadSanitizer and runs the
# multi-threaded work under it: the DX spots' parallel parse into records and
# paths with the shared path cache and the layer's parallel rasterising, and
# the satellite layer's pixel work shared with its own worker thread.
# OpenMP is LLVM's runtime, whose synchronisation ThreadSanitizer sees through
# its tool library (libarcher), so only our own races are reported. Exits
# non-zero on a report. Takes a few minutes; not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
archer=$(ls /usr/lib/llvm-*/lib/libarcher.so 2>/dev/null | head -n 1 || true)

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERRAVANE_TSAN=ON -DTERRAVANE_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target test_mapwnd test_feeds test_platform_gfx tv_data

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-4}
if [ -n "$archer" ]; then
  export OMP_TOOL_LIBRARIES="$archer"
else
  echo "tsan: libarcher not found; OpenMP's own synchronisation may be reported" >&2
fi
echo "tsan: parallel parse and layer, $OMP_NUM_THREADS threads"
(cd build-tsan && tests/test_mapwnd --gtest_filter='DXSpotRecords.*:DXSpotLayerTest.*')
echo "tsan: satellite layer's pixel work"
(cd build-tsan && tests/test_platform_gfx --gtest_filter='PixelWork.*')
(cd build-tsan && tests/test_mapwnd --gtest_filter='SatelliteLayerTest.*')
echo "tsan: maps painted in bands"
(cd build-tsan && tests/test_platform_gfx --gtest_filter='RenderTarget.BitmapsPaintedInBands*')
(cd build-tsan && tests/test_mapwnd --gtest_filter='MapWnd.RecalculationInBands*')
echo "tsan: spot store and worker"
(cd build-tsan && tests/test_feeds --gtest_filter='DXSpotStore.*:DXSpotCheck.*:DXSpotsMqtt.*')
echo "tsan: clean"
