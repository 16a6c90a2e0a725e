#!/usr/bin/env bash
# Measures Terravane's start: the time from start to its first painted map and
# its resident memory, at 1920 x 1080 under a private Xvfb, in a temporary
# HOME (no downloads reach beyond the machine: the download host is pointed at
# a closed loopback port).
#
#   tools/measure-startup.sh [--fresh] [PROGRAM] [RUNS] [SETTLE_SECONDS]
#
# PROGRAM defaults to build/bin/terravane, RUNS to 5, SETTLE_SECONDS to 3.
# One warm-up run comes first and is not counted: the files are then in the
# page cache and the warm-up leaves a profile behind (settings, font cache),
# as a user's first start does. Each counted run starts from a copy of that
# profile ("warm"); with --fresh each starts with an empty profile instead (a
# user's very first start, with the files cached). Each run prints the milliseconds the program reports
# for its first painted map (TERRAVANE_STARTUP_TIMING), VmRSS and VmHWM at
# that moment and again SETTLE_SECONDS later; the last line gives the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=false
if [ "${1:-}" = --fresh ]; then
  fresh=true
  shift
fi
program=$(realpath "${1:-build/bin/terravane}")
runs=${2:-5}
settle=${3:-3}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tv-startup.XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server.
. tools/lib/private-xvfb.sh
start_private_xvfb "$work"

# kB of one /proc/PID/status field.
status_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# One run: prints "ms rss_kb hwm_kb settled_rss_kb settled_hwm_kb".
run_once() {
  local home="$work/home.$1" out="$work/out.$1" pid ms=""
  if [ "$1" != 0 ] && ! $fresh; then
    # The warm-up's profile, without its run-time and temporary files.
    cp -a "$work/home.0" "$home"
    rm -rf "$home/run" "$home/tmp"
  fi
  mkdir -p "$home/run" "$home/tmp"
  chmod 700 "$home/run"
  # The program is the process started here (env replaces itself with it), so
  # its age counts no work of this script's; its output comes through a pipe
  # that this script waits on, so nothing here polls beside it.
  local fifo="$work/fifo.$1" line drain
  mkfifo "$fifo"
  env -i PATH="$PATH" HOME="$home" DISPLAY="$display" LANG="${LANG:-C.UTF-8}" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" TERRAVANE_STARTUP_TIMING=1 \
    TERRAVANE_DOWNLOAD_HOST=127.0.0.1:9 "$program" >"$fifo" 2>&1 &
  pid=$!
  exec 4<"$fifo"
  while IFS= read -r -t 24 line <&4; do
    echo "$line" >>"$out"
    case $line in
    "Terravane: first map painted "*" ms after start")
      ms=${line#Terravane: first map painted }
      ms=${ms% ms after start}
      break
      ;;
    esac
  done
  # The rest of the output is kept, so the program never waits on the pipe.
  cat <&4 >>"$out" &
  drain=$!
  exec 4<&-
  if [ -z "$ms" ]; then
    echo "run $1: no first painted map within 24 s; output:" >&2
    cat "$out" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  local rss hwm
  rss=$(status_kb "$pid" VmRSS)
  hwm=$(status_kb "$pid" VmHWM)
  sleep "$settle"
  echo "$ms $rss $hwm $(status_kb "$pid" VmRSS) $(status_kb "$pid" VmHWM)"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait "$drain" 2>/dev/null || true
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

profile="the warm-up's profile"
$fresh && profile="a fresh profile"
echo "program $program, display $display 1920x1080, $runs runs after one warm-up, each from $profile, settle ${settle} s"
run_once 0 >/dev/null
: >"$work/results"
for i in $(seq 1 "$runs"); do
  line=$(run_once "$i")
  echo "$line" >>"$work/results"
  read -r ms rss hwm srss shwm <<<"$line"
  printf 'run %d: first map %s ms; at it VmRSS %d MB, VmHWM %d MB; %s s later VmRSS %d MB, VmHWM %d MB\n' \
    "$i" "$ms" $((rss / 1024)) $((hwm / 1024)) "$settle" $((srss / 1024)) $((shwm / 1024))
done
col() { awk -v c="$1" '{ print $c }' "$work/results" | median; }
printf 'median: first map %s ms; at it VmRSS %.0f MB, VmHWM %.0f MB; settled VmRSS %.0f MB, VmHWM %.0f MB\n' \
  "$(col 1)" "$(echo "$(col 2) / 1024" | bc -l)" "$(echo "$(col 3) / 1024" | bc -l)" \
  "$(echo "$(col 4) / 1024" | bc -l)" "$(echo "$(col 5) / 1024" | bc -l)"
