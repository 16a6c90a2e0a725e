#!/usr/bin/env bash
# Installs what is missing, builds Terravane (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# Configured once; afterwards the build itself re-runs CMake when a CMake file changed.
if [ ! -f build-release/build.ninja ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERRAVANE_TESTS=OFF -DTERRAVANE_BENCH=OFF >/dev/null
fi
cmake --build build-release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Terravane needs a display: none is set (DISPLAY, WAYLAND_DISPLAY). To run it anyway: xvfb-run -a build-release/bin/terravane" >&2
  exit 1
fi
exec build-release/bin/terravane "$@"
