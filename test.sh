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
# No test, and no program a test starts, starts a session bus of its own (a
# process forked from a threaded test to run dbus-launch can hang, and the
# bus outlives the test): a stand-in dbus-launch first on PATH writes down
# each try, and any try fails the run.
export PATH="$PWD/tests/support/bin:$PATH" TV_DBUS_LAUNCH_LOG="$PWD/build/dbus-launch.log"
rm -f "$TV_DBUS_LAUNCH_LOG"
check_no_bus_started() {
  if [ -s "$TV_DBUS_LAUNCH_LOG" ]; then
    echo "test.sh: a test or a program under test tried to start a session bus:" >&2
    cat "$TV_DBUS_LAUNCH_LOG" >&2
    exit 1
  fi
}
(cd build && run_ctest "$@")
check_no_bus_started
JOBS=$jobs tools/sanitize-and-fuzz.sh
check_no_bus_started
