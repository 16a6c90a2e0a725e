#!/usr/bin/env bash
# Builds the headless libraries and their tests, the window, shell and
# tracking-socket tests and the program with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer, runs those tests (the windows under Xvfb), then
# runs each fuzz target (tests/fuzz) for a fixed number of inputs from seed
# corpora made of the shipped data and the test fixtures. Exits non-zero on
# any failure. Called by ./test.sh after the normal build and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
runs=${FUZZ_RUNS:-4000}

CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERRAVANE_FUZZ=ON -DTERRAVANE_BENCH=OFF >/dev/null
headless=(test_core test_astro test_mapwnd test_feeds test_ephemeris test_platform_novas test_platform_settings
          test_platform_net test_platform_dynlib test_platform_orbit test_platform_serial test_platform_tz test_platform_gfx)
windows=(test_gui test_shell test_platform_dde terravane vexmont dde_test_peer tv_icons)
cmake --build build-san -j "$jobs" --target "${headless[@]}" "${windows[@]}" tv_data quorand fuzz_all

# Leaks are reported for our own code only: the desktop libraries keep
# caches for the life of the process on purpose.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
labels='^(core|astro|mapwnd|feeds|ephemeris|platform/(novas|settings|net|dynlib|orbit|serial|tz|gfx))$'
echo "sanitize: headless tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd build-san && ctest --output-on-failure -j "$jobs" -L "$labels")

echo "sanitize: window, shell and tracking-socket tests under the sanitizers"
# GTK's settings from memory: without a session bus the desktop's settings
# backend forks a helper from its own thread to start one, and a child forked
# while the sanitizer's allocator is locked by another thread hangs there.
export GSETTINGS_BACKEND=memory
windowlabels='^(gui|shell|platform/dde)$'
(cd build-san && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" -L "$windowlabels")

echo "sanitize: fuzz targets, $runs inputs each"
seeds=build-san/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{layout,settings,satellites,image,mapdata,feeds,presets,ephemeris,updatenotice,sntp,tracking,ddewire}
cp data/DefaultStationList.xml tests/data/Layout_0.xml "$seeds/layout/"
printf 'dword\tm_nLayout\t3\nsz\tName\tK\\xc3\\xb6ln\nbinary\tx\t00ff\n# end of settings\n' > "$seeds/settings/options.conf"
cp tests/data/satellites/fixture_omm.xml tests/data/satellites/fixture_tle.txt "$seeds/satellites/"
# A catalogue number in exponent form, as a fuzz run once found it.
printf '1 89E99U 98067A   24061.50000000  .00016717  00000-0  30000-3 0  9990\n2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.49815399 40000\n' \
  > "$seeds/satellites/exponent.txt"
cp tests/data/gfx/testcard.png tests/data/gfx/testcard.tif tests/data/gfx/testcard-tiled.tif "$seeds/image/"
head -c 60000 data/country.xml > "$seeds/mapdata/country.xml"
head -c 60000 data/cq.xml > "$seeds/mapdata/cq.xml"
head -n 200 data/World_Cities.csv > "$seeds/mapdata/cities.csv"
cp tests/data/spaceweather/* "$seeds/feeds/"
printf '{"spotter":"DL1ABC","dx":"K1XYZ","freq":14074000,"band":"20m","mode":"FT8"}' > "$seeds/feeds/spot.json"
printf 'AZ=123\r\n' > "$seeds/feeds/gs232.txt"
printf '{"sq":1,"f":14074000,"md":"FT8","rp":-10,"t":1700000000,"sc":"DL1ABC","sl":"JO62","rc":"K1XYZ","rl":"FN42","sa":230,"ra":291,"b":"20m"}' \
  > "$seeds/feeds/spot13.json"
printf '<?xml version="1.0"?>\n<RotatorPresets Description="Rotator presets"><Defn TypeBearing="1" TitleDefault="0" Show="1" Locator="JO62QM" Title="North" Bearing="0"/><Defn TypeBearing="0" TitleDefault="1" Show="0" Locator="FN42" Title="" Bearing="-725"/></RotatorPresets>\n' \
  > "$seeds/presets/RotatorPresets.xml"
printf '<?xml version="1.0"?>\n<Root Description="Terravane DX Spot Definitions"><Definitions Topics_count="3" Topics_value_0="pskr/filter/v2/20m/+/+/+/+/+/+/+" Topics_value_1="pskr/filter/v2/+/FT8/EA8.DL1ABC/W1AW.P/JO/+/230/291" Topics_value_2="pskr/filter/v2/40m/CW/+/+/+/+/+/+"/></Root>\n' \
  > "$seeds/presets/definitions.xml"
printf '<?xml version="1.0"?>\n<Defaults Description="Default DX Spots"><Definitions m_bSquare1="1" m_strSquare0="JO62" m_strSquare1="FN" m_bCountry1="0" m_strCountry0="Germany" m_nCountry0="230" m_nCountry1="291"/></Defaults>\n' \
  > "$seeds/presets/defaults.xml"
head -n 10 data/JPLEPH_Records.xml > "$seeds/ephemeris/JPLEPH_Records.xml"
printf '@version=1.7.0\n@link=https://example.org/terravane\n' > "$seeds/updatenotice/notice.txt"
printf '@VERSION=1.6.2.1 \r\n@Link=http://127.0.0.1/x\r\n' > "$seeds/updatenotice/crlf.txt"
# A server reply (leap 0, version 4, mode 4, stratum 2), then T1 and the round trip.
printf '\x24\x02\x00\xe7%028d\xe9\x5a\x3c\x10\x80\x00\x00\x00\xe9\x5a\x3c\x10\x80\x10\x00\x00\x00\x10\x2a\x5c\x8c\x01\x20\x00' 0 \
  > "$seeds/sntp/reply.bin"
printf '\x00Orbitron\x00Tracking\x00\x01\x02Tracking\x00\x01TrackingData\x00\x07AZ:123 EL:45\x00\x04Tracking\x00TrackingData\x00\x05NFW_DATA\x00NFW_SERVER\x00TUNE ON\x00\x06\x01' \
  > "$seeds/tracking/session.bin"
# A connect, a request and an advise in the client's layout, then a length
# claimed far beyond the limits.
printf '\x00\x0a\x08\x00\x00\x00Tracking\x02\x0c\x00\x00\x00TrackingData\x01\x06\x04\x00\x00\x00Item\x01\x02\x00\x00\x00OK\x0a\xff\xff\xff\x0f' \
  > "$seeds/ddewire/session.bin"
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
