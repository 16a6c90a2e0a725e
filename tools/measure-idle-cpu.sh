#!/usr/bin/env bash
# Measures the CPU the running program uses while nothing changes on screen.
#
#   tools/measure-idle-cpu.sh [-s SECONDS] [-w WARMUP] [-r RUNS] [--scroller] [--no-tiles] [--busy] [--perf FILE]
#                             [PROGRAM]
#
# Starts PROGRAM (default build/bin/terravane) on a private Xvfb screen of
# 1920 x 1080 with fresh data, config and temporary folders (every outside
# host pointed at a closed loopback port, so nothing leaves the machine),
# waits until its window is up and WARMUP seconds more (default 15: the first
# paint, the workers' start), then samples the CPU time of the whole process
# (user + system, all threads) and of its main thread over SECONDS (default
# 60) and prints them as a percentage of one core, with the main thread's
# wake-ups per second. The fresh profile shows the map, the clock, the
# sunrise and space-weather panels and the station tiles of the default
# station list. --scroller and --no-tiles first run the program once to
# write its layout, then turn the text scroller on (with a fixed text) or the
# station tiles off in it. --busy turns on the Moon panel, a tracked
# satellite with its footprint and track (from the test element sets, their
# epoch moved to today, as the offline satellite cache), the DX-spot layer
# with a mosquitto broker on loopback holding a few spots, and a GS-232B
# rotator answering on a socat pseudo-terminal, connected and polled.
# --perf FILE records the main thread with `perf record -g` over
# the same interval. RUNS (default 1) repeats the sample with a new program
# each time. Xvfb's own CPU over the interval is printed for reference.
set -euo pipefail

nSeconds=60
nWarmup=15
nRuns=1
bScroller=0
bTiles=1
bBusy=0
nBusyNorad=28057
strPerf=""
exe=""
while [ $# -gt 0 ]; do
    case "$1" in
    -s) nSeconds="$2"; shift 2 ;;
    -w) nWarmup="$2"; shift 2 ;;
    -r) nRuns="$2"; shift 2 ;;
    --scroller) bScroller=1; shift ;;
    --no-tiles) bTiles=0; shift ;;
    --busy) bBusy=1; shift ;;
    --perf) strPerf="$2"; shift 2 ;;
    -h | --help) sed -n '2,26p' "$0"; exit 0 ;;
    *) exe="$1"; shift ;;
    esac
done
here="$(cd "$(dirname "$0")/.." && pwd)"
exe="${exe:-$here/build/bin/terravane}"
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

root="$(mktemp -d "${TMPDIR:-/tmp}/tv-idle.XXXXXX")"
xvfbPid=""
progPid=""
brokerPid=""
rotatorPid=""
cleanup() {
    [ -n "$progPid" ] && kill -KILL "$progPid" 2>/dev/null || true
    [ -n "$brokerPid" ] && kill "$brokerPid" 2>/dev/null || true
    [ -n "$rotatorPid" ] && kill "$rotatorPid" 2>/dev/null || true
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

# A private X screen on the first free display number.
. "$here/tools/lib/private-xvfb.sh"
. "$here/tools/lib/offline-profile.sh"
start_private_xvfb "$root"
xvfbPid=$xvfb_pid
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY="$display"

clk=$(getconf CLK_TCK)
# Wake-ups (voluntary context switches) of one thread.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "$1"; }
# Nanoseconds on the CPU of one thread.
nanos() { awk '{ print $1 }' "$1"; }

# A fresh profile for each run: the folders, and the outside hosts on a closed
# loopback port.
profile() {
    if [ "$bBusy" = 1 ]; then
        fresh_profile "$root/p" "$(printf 'dword\tDXSpots::BrokerPort\t%s' "$nBrokerPort")"
    else
        fresh_profile "$root/p"
    fi
}

start() {
    rm -f "$root/ready"
    XDG_DATA_HOME="$root/p/data" XDG_CONFIG_HOME="$root/p/config" XDG_RUNTIME_DIR="$root/p/runtime" \
        TMPDIR="$root/p/tmp" TERRAVANE_READY_FILE="$root/ready" "$exe" >"$root/out.log" 2>&1 &
    progPid=$!
    for _ in $(seq 600); do
        [ -s "$root/ready" ] && return 0
        kill -0 "$progPid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the program did not come up; its output:" >&2
    cat "$root/out.log" >&2
    exit 1
}

stop() {
    kill -TERM "$progPid" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$progPid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$progPid" 2>/dev/null || true
    wait "$progPid" 2>/dev/null || true
    progPid=""
}

# Values of the layout a first run wrote: NAME=VALUE arguments.
set_layout() {
    start
    sleep 3
    stop
    local layout="$root/p/data/Terravane/Layout_0.xml"
    [ -f "$layout" ] || { echo "no layout was written" >&2; exit 1; }
    python3 - "$layout" "$@" <<'EOF'
import re, sys
from xml.sax.saxutils import quoteattr
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
for arg in sys.argv[2:]:
    name, _, value = arg.partition("=")
    text, n = re.subn(r'(\s' + re.escape(name) + r')="[^"]*"', lambda m: m.group(1) + "=" + quoteattr(value), text)
    if n != 1: sys.exit("no value " + name + " in the layout")
open(path, "w", encoding="utf-8").write(text)
EOF
}

# A mosquitto broker on a free loopback port, anonymous, without
# persistence.
nBrokerPort=""
start_broker() {
    nBrokerPort=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$nBrokerPort" >"$root/mosquitto.conf"
    mosquitto -c "$root/mosquitto.conf" >"$root/mosquitto.log" 2>&1 &
    brokerPid=$!
    for _ in $(seq 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $nBrokerPort), 1)" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "mosquitto did not start" >&2
    exit 1
}

# A GS-232B controller on a pseudo-terminal: "C" is answered "AZ=123".
start_rotator() {
    cat >"$root/gs232b.py" <<'PY'
import os
buf = b""
while True:
    data = os.read(0, 256)
    if not data: break
    buf += data
    while b"\r" in buf:
        cmd, buf = buf.split(b"\r", 1)
        if cmd.strip() == b"C": os.write(1, b"AZ=123\r\n")
PY
    socat "PTY,link=$root/rotator,raw,echo=0" "EXEC:python3 -u $root/gs232b.py" 2>"$root/socat.log" &
    rotatorPid=$!
    for _ in $(seq 100); do [ -e "$root/rotator" ] && return 0; sleep 0.1; done
    echo "socat did not make the pseudo-terminal" >&2
    exit 1
}

stop_peers() {
    [ -n "$brokerPid" ] && { kill "$brokerPid" 2>/dev/null || true; wait "$brokerPid" 2>/dev/null || true; }
    [ -n "$rotatorPid" ] && { kill "$rotatorPid" 2>/dev/null || true; wait "$rotatorPid" 2>/dev/null || true; }
    brokerPid=""
    rotatorPid=""
}

# The satellite cache the program reads offline: the test element sets with
# their epoch moved to today (an old epoch is not propagated).
write_satellites() {
    python3 - "$here/tests/data/satellites/fixture_omm.xml" "$1" <<'PY'
import datetime, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT00:00:00.000000")
open(sys.argv[2], "w", encoding="utf-8").write(re.sub(r"<EPOCH>[^<]*</EPOCH>", "<EPOCH>" + now + "</EPOCH>", text))
PY
}

for ((nRun = 1; nRun <= nRuns; ++nRun)); do
    if [ "$bBusy" = 1 ]; then
        start_broker
        start_rotator
    fi
    profile
    settings=()
    [ "$bScroller" = 1 ] && settings+=("m_scrollText.bEnable=true" "m_scrollText.strStatus=Geophysical alert: \
solar flux 150, A index 8, K index 2. No space weather storms were observed for the past 24 hours.")
    [ "$bTiles" = 0 ] && settings+=("m_stations.side.bEnable=false")
    [ "$bBusy" = 1 ] && settings+=("m_standard.bMoon=true" "m_standard.bSatellites=true" \
        "m_satellite.main.nNoradID=$nBusyNorad" "m_satellite.show.bTrack=true" "m_satellite.show.bIcon=true" \
        "m_satellite.show.bTitle=true" "m_satellite.data.bAmateur=true" "m_dxSpots.bEnable=true" \
        "m_rotator.bConnect=true" "m_rotator.strPort=$root/rotator" "m_rotator.strSpeed=9600" \
        "m_rotator.strProtocol=GS-232B")
    [ ${#settings[@]} -gt 0 ] && set_layout "${settings[@]}"
    if [ "$bBusy" = 1 ]; then
        # The rotator's connection is kept in a layout of its own.
        cp "$root/p/data/Terravane/Layout_0.xml" "$root/p/data/Terravane/Layout_99.xml"
        write_satellites "$root/p/data/Terravane/SatelliteDefns_Amateur_cache.xml"
    fi
    start
    sleep "$nWarmup"
    perfPid=""
    if [ -n "$strPerf" ]; then
        perf record ${PERF_OPTS:--g} -t "$progPid" -o "$strPerf" -- sleep "$nSeconds" >/dev/null 2>&1 &
        perfPid=$!
    fi
    p0=$(cpu_ticks "/proc/$progPid/stat")
    m0=$(nanos "/proc/$progPid/task/$progPid/schedstat")
    w0=$(wakeups "/proc/$progPid/task/$progPid/status")
    x0=$(cpu_ticks "/proc/$xvfbPid/stat")
    t0=$(date +%s.%N)
    sleep "$nSeconds"
    p1=$(cpu_ticks "/proc/$progPid/stat")
    m1=$(nanos "/proc/$progPid/task/$progPid/schedstat")
    w1=$(wakeups "/proc/$progPid/task/$progPid/status")
    x1=$(cpu_ticks "/proc/$xvfbPid/stat")
    t1=$(date +%s.%N)
    [ -n "$perfPid" ] && wait "$perfPid" || true
    awk -v p="$((p1 - p0))" -v m="$((m1 - m0))" -v x="$((x1 - x0))" -v w="$((w1 - w0))" -v c="$clk" -v t0="$t0" -v t1="$t1" \
        -v s="$bScroller" -v tl="$bTiles" -v b="$bBusy" -v r="$nRun" 'BEGIN {
        d = t1 - t0
        printf "run %d (scroller %s, tiles %s%s, %.1f s): process %.2f %%, main thread %.2f %% (%.1f wake-ups/s), Xvfb %.2f %% of one core\n",
            r, s ? "on" : "off", tl ? "on" : "off", b ? ", busy" : "", d, 100 * p / c / d, 100 * m / 1e9 / d, w / d, 100 * x / c / d
    }'
    stop
    stop_peers
done
