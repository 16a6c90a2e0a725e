#!/usr/bin/env bash
# Builds the headless libraries and their tests with clang's AddressSanitizer
# and UndefinedBehaviorSanitizer, runs those tests, then runs each fuzz target
# (tests/fuzz) for a fixed number of inputs from seed corpora made of the
# shipped data and the test fixtures. Exits non-zero on any failure.
# Called by ./test.sh after the normal build and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
runs=${FUZZ_RUNS:-4000}

CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERRAVANE_FUZZ=ON -DTERRAVANE_BENCH=OFF >/dev/null
headless=(test_core test_astro test_mapwnd test_feeds test_ephemeris test_platform_novas test_platform_settings
          test_platform_net test_platform_dynlib test_platform_orbit test_platform_serial test_platform_tz test_platform_gfx)
cmake --build build-san -j "$jobs" --target "${headless[@]}" tv_data quorand fuzz_all

# Leaks are reported for our own code only: the desktop libraries keep
# caches for the life of the process on purpose.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
labels='^(core|astro|mapwnd|feeds|ephemeris|platform/(novas|settings|net|dynlib|orbit|serial|tz|gfx))$'
echo "sanitize: headless tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-san && ctest --output-on-failure -j "$jobs" -L "$labels")

echo "sanitize: fuzz targets, $runs inputs each"
seeds=build-san/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{layout,settings,satellites,image,mapdata,feeds}
cp data/DefaultStationList.xml tests/data/Layout_0.xml "$seeds/layout/"
printf 'dword\tm_nLayout\t3\nsz\tName\tK\\xc3\\xb6ln\nbinary\tx\t00ff\n# end of settings\n' > "$seeds/settings/options.conf"
cp tests/data/satellites/fixture_omm.xml tests/data/satellites/fixture_tle.txt "$seeds/satellites/"
cp tests/data/gfx/testcard.png tests/data/gfx/testcard.tif tests/data/gfx/testcard-tiled.tif "$seeds/image/"
head -c 60000 data/country.xml > "$seeds/mapdata/country.xml"
head -c 60000 data/cq.xml > "$seeds/mapdata/cq.xml"
head -n 200 data/World_Cities.csv > "$seeds/mapdata/cities.csv"
cp tests/data/spaceweather/* "$seeds/feeds/"
printf '{"spotter":"DL1ABC","dx":"K1XYZ","freq":14074000,"band":"20m","mode":"FT8"}' > "$seeds/feeds/spot.json"
printf 'AZ=123\r\n' > "$seeds/feeds/gs232.txt"
for target in build-san/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  "$target" -runs="$runs" -max_len=65536 -timeout=20 -rss_limit_mb=2048 -max_total_time=30 -print_final_stats=0 \
    "$corpus" "$seeds/${name#fuzz_}" >"build-san/$name.log" 2>&1 || {
    tail -n 60 "build-san/$name.log"
    echo "sanitize: $name failed (build-san/$name.log)" >&2
    exit 1
  }
  rm -rf "$corpus"
  echo "sanitize: $name: $(grep -Eo 'Done [0-9]+ runs' "build-san/$name.log" | tail -n 1)"
done
