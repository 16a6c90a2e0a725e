#!/usr/bin/env bash
# Measures the tracking server of the running program under many local
# clients.
#
#   tools/measure-tracking-socket.sh [-l LIMIT] [-n HELD] [-b BURST] [-c BUSY] [-s SECONDS] [PROGRAM]
#
# Starts PROGRAM (default build/bin/terravane) on a private Xvfb screen with
# fresh data, config, runtime and temporary folders (every outside host
# pointed at a closed loopback port), its descriptor limit at LIMIT (default
# 256) and the Orbitron interface on, three times:
#   1. one client opens HELD conversations (default 300), one after the other
#      as a client's connect call does (each waits up to 2 s for its answer;
#      once one did not come, the rest do not wait), and holds them;
#   2. one client opens BURST connections (default 1,100) as fast as it can,
#      sending its connect on each at once, and holds them all;
#   3. one client opens BUSY conversations (default 64) and keeps sending
#      requests on every one of them, reading the replies.
# Each run prints the answers the client counted (the conversation, a
# refusal, a close without an answer, nothing within 10 s), the program's
# CPU time (user + system, all threads) over SECONDS (default 5) as a
# percentage of one core, before the client and while it holds, and the
# time from SIGTERM to the end of the process (it is killed after 120 s).
# A connect that the listening socket's queue turns away (EAGAIN) is tried
# again for up to 5 s, and none after 15 s from the first.
set -euo pipefail

nLimit=256
nHeld=300
nBurst=1100
nBusy=64
nSeconds=5
exe=""
while [ $# -gt 0 ]; do
    case "$1" in
    -l) nLimit="$2"; shift 2 ;;
    -n) nHeld="$2"; shift 2 ;;
    -b) nBurst="$2"; shift 2 ;;
    -c) nBusy="$2"; shift 2 ;;
    -s) nSeconds="$2"; shift 2 ;;
    -h | --help) sed -n '2,24p' "$0"; exit 0 ;;
    *) exe="$1"; shift ;;
    esac
done
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tools/lib/private-xvfb.sh"
. "$here/tools/lib/offline-profile.sh"
exe="${exe:-$here/build/bin/terravane}"
[ -x "$exe" ] || { echo "no program at $exe (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }
command -v prlimit >/dev/null || { echo "prlimit is missing (util-linux)" >&2; exit 1; }

root="$(mktemp -d "${TMPDIR:-/tmp}/tv-dde.XXXXXX")"
xvfbPid=""
progPid=""
clientPid=""
cleanup() {
    [ -n "$clientPid" ] && kill "$clientPid" 2>/dev/null || true
    [ -n "$progPid" ] && kill -KILL "$progPid" 2>/dev/null || true
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

start_private_xvfb "$root"
xvfbPid=$xvfb_pid
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY="$display"

clk=$(getconf CLK_TCK)

# The client: "hold N", "burst N" or "busy N" against the socket; it prints
# one line of counts once every connection has its answer (or 10 s have
# passed), then holds the connections (busy: sending requests on them) until
# its standard input closes.
cat >"$root/client.py" <<'PY'
import errno, os, select, socket, struct, sys, time
path, mode, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
connect = bytes([10]) + struct.pack("<I", 8) + b"Tracking"
socks, busy, early, wait = [], 0, {}, True
t0 = time.monotonic()
for i in range(n):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    tEnd = min(time.monotonic() + 5, t0 + 15)
    while True:
        try:
            s.connect(path)
            break
        except (BlockingIOError, ConnectionRefusedError):
            if time.monotonic() > tEnd:
                s.close(); s = None; busy += 1; break
            time.sleep(0.001)
    if s is None: continue
    try:
        s.send(connect)
    except OSError:
        pass
    socks.append(s)
    if mode != "burst" and wait:
        # One conversation after the other, as a client's connect call does:
        # each waits for its answer (up to 2 s; after one that did not
        # come, the rest do not wait) before the next.
        r, _, _ = select.select([s], [], [], 2)
        wait = bool(r)
        if r:
            try:
                b = s.recv(1)
            except OSError:
                b = b""
            early[s.fileno()] = {b"\x0a": "ok", b"\x09": "refused"}.get(b, "closed" if not b else "other")
tConnected = time.monotonic() - t0
answers = dict(early)
tEnd = time.monotonic() + 10
poller = select.poll()
byfd = {s.fileno(): s for s in socks}
for fd in byfd:
    if fd not in answers: poller.register(fd, select.POLLIN)
while len(answers) < len(socks) and time.monotonic() < tEnd:
    for fd, ev in poller.poll(100):
        try:
            b = byfd[fd].recv(1)
        except OSError:
            b = b""
        answers[fd] = {b"\x0a": "ok", b"\x09": "refused"}.get(b, "closed" if not b else "other")
        poller.unregister(fd)
counts = {k: 0 for k in ("ok", "refused", "closed", "other")}
for v in answers.values(): counts[v] += 1
print("%s %d: %d connected in %.2f s (%d turned away as busy); answers: %d conversations, %d refused, "
      "%d closed unanswered, %d other, %d no answer in 10 s"
      % (mode, n, len(socks), tConnected, busy, counts["ok"], counts["refused"], counts["closed"], counts["other"],
         len(socks) - len(answers)), flush=True)
if mode != "busy":
    sys.stdin.read()
    sys.exit(0)
request = bytes([2]) + struct.pack("<I", 12) + b"TrackingData" + bytes([1])
live = [byfd[fd] for fd, v in answers.items() if v == "ok"]
while not select.select([sys.stdin], [], [], 0)[0]:
    for s in live:
        try:
            s.send(request * 200)
        except OSError:
            pass
        try:
            while s.recv(65536):
                pass
        except OSError:
            pass
PY

profile() {
    fresh_profile "$root/p"
    mkdir -p "$root/p/data/Terravane"
    sed 's/m_nDDEFormat="0"/m_nDDEFormat="2"/' "$here/tests/data/Layout_0.xml" >"$root/p/data/Terravane/Layout_0.xml"
}

start() {
    rm -f "$root/ready"
    XDG_DATA_HOME="$root/p/data" XDG_CONFIG_HOME="$root/p/config" XDG_RUNTIME_DIR="$root/p/runtime" \
        TMPDIR="$root/p/tmp" TERRAVANE_READY_FILE="$root/ready" \
        prlimit --nofile="$nLimit:$nLimit" -- "$exe" >"$root/out.log" 2>&1 &
    progPid=$!
    for _ in $(seq 600); do
        [ -s "$root/ready" ] && [ -S "$root/p/runtime/terravane/Orbitron" ] && return 0
        kill -0 "$progPid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the program did not come up with its tracking server; its output:" >&2
    cat "$root/out.log" >&2
    exit 1
}

# Sends SIGTERM and prints the time to the end of the process (SIGKILL after
# 120 s).
stop() {
    python3 - "$progPid" <<'PY'
import os, select, signal, sys, time
pid = int(sys.argv[1])
fd = os.pidfd_open(pid)
t0 = time.monotonic()
os.kill(pid, signal.SIGTERM)
ended = bool(select.select([fd], [], [], 120)[0])
t1 = time.monotonic()
print("SIGTERM to exit: %.2f s" % (t1 - t0) if ended else "SIGTERM to exit: more than 120 s (killed)")
PY
    kill -KILL "$progPid" 2>/dev/null || true
    wait "$progPid" 2>/dev/null || true
    progPid=""
}

# CPU over nSeconds as a percentage of one core, with a label.
cpu() {
    local p0 p1 t0 t1
    p0=$(cpu_ticks "/proc/$progPid/stat")
    t0=$(date +%s.%N)
    sleep "$nSeconds"
    p1=$(cpu_ticks "/proc/$progPid/stat")
    t1=$(date +%s.%N)
    awk -v p="$((p1 - p0))" -v c="$clk" -v t0="$t0" -v t1="$t1" -v l="$1" \
        'BEGIN { printf "CPU %s: %.1f %% of one core over %.1f s\n", l, 100 * p / c / (t1 - t0), t1 - t0 }'
}

# Starts the client with its input on a pipe and waits for its line of counts.
run_client() {
    rm -f "$root/client.out"
    mkfifo "$root/hold"
    python3 "$root/client.py" "$root/p/runtime/terravane/Orbitron" "$1" "$2" <"$root/hold" >"$root/client.out" &
    clientPid=$!
    exec 4>"$root/hold"
    rm -f "$root/hold"
    for _ in $(seq 600); do [ -s "$root/client.out" ] && break; sleep 0.1; done
    cat "$root/client.out"
}

end_client() {
    exec 4>&-
    wait "$clientPid" 2>/dev/null || true
    clientPid=""
}

echo "program: $exe, descriptor limit $nLimit"
for run in "hold $nHeld" "burst $nBurst" "busy $nBusy"; do
    echo "-- $run"
    profile
    start
    sleep 3
    cpu "before the client"
    echo "descriptors open before the client: $(ls "/proc/$progPid/fd" | wc -l)"
    run_client $run
    echo "descriptors open while it holds: $(ls "/proc/$progPid/fd" | wc -l)"
    cpu "while it holds"
    stop
    end_client
    log="$root/p/tmp/terravane-$(id -u)/Terravane.log"
    echo "log lines on refused connections: $(grep -c "Refused a connection" "$log" || true)," \
        "on failed accepts: $(grep -c "Cannot accept a connection" "$log" || true)"
    grep -o "Workers stopped, layout 0 [a-z ]*" "$log" || echo "no line on the saved layout"
done
