#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the
# headless tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# and each fuzz target for a fixed number of inputs.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
# The compiler cache serves any checkout of the project, wherever it lies.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# Windows under test get a private X server, also on a desktop: the user's
# session (its fonts, scale, theme) never reaches a test. It does not reset
# when its last client leaves: a test that connects while it resets is
# refused ("Unable to initialize GTK+").
run_ctest() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
}
(cd build && run_ctest "$@")
JOBS=$jobs tools/sanitize-and-fuzz.sh
