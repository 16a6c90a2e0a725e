#!/usr/bin/env bash
# Times Terravane's start-up font step ("Start-up step LoadFonts" in its log,
# with TERRAVANE_STARTUP_TIMING) under the conditions a user's machine can
# have, many starts each, under a private Xvfb at 1920 x 1080 in temporary
# HOMEs (downloads go to a closed loopback port). Each start ends at its first
# painted map.
#
#   tools/measure-font-step.sh [PROGRAM] [RUNS] [CONDITION...]
#
# PROGRAM defaults to build/bin/terravane, RUNS to 12; no CONDITION runs them
# all. Conditions (one warm-up start first leaves the profile that "warm"
# starts copy; "fresh" starts have an empty one):
#   warm            as the caller: with root, fontconfig keeps the cache of the
#                   program's Fonts folder in /var/cache/fontconfig
#   user-warm       as nobody: the cache is in the profile (~/.cache/fontconfig)
#   user-fresh      as nobody, fresh profile: fontconfig reads every shipped font
#                   and writes the cache
#   user-unwritable as nobody, no writable cache folder: every start reads
#                   every shipped font
#   stale           the Fonts folder newer than its cache (rebuilt each start)
#   stale-user      the same as nobody
#   cold            the page cache of fontconfig's set-up, its caches and every
#                   font file dropped before each start (posix_fadvise)
#   cold-user-unwritable
#   at-once         four starts at once, the Fonts folder's cache stale
#   cpu-load        a busy loop on every core
#   io-load         two writers of 1 GB files with fsync and one of 4 KB files
#   cold-io-load    the two above together
#   cold-io-user-unwritable
#   at-once-cold-io
# The "user" conditions and dropping /var/cache/fontconfig's pages need root.
# The program runs from a folder of links made for this run (its own copy of
# Fonts), so fontconfig has no cache of that folder when the run begins; the
# cache that root starts leave in /var/cache/fontconfig is removed at the end.
#
# Each condition prints the step's min / median / 90th percentile / max, the
# median time fontconfig's set-up and the fonts took on their own thread
# ("Start-up fonts", where the program logs it) and the median first paint.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/bin/terravane}")
runs=${2:-12}
shift $(($# > 2 ? 2 : $#))
conditions=("$@")
# The "user" ones first: once root has started the program, nobody finds the
# cache root wrote into /var/cache/fontconfig.
[ ${#conditions[@]} -gt 0 ] || conditions=(user-warm user-fresh user-unwritable stale-user cold-user-unwritable
  cold-io-user-unwritable warm stale cold at-once cpu-load io-load cold-io-load at-once-cold-io)
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tv-fonts.XXXXXX")
chmod 755 "$work"
xvfb_pid=
load_pids=()
stop_load() {
  local p
  for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  load_pids=()
  rm -f "$work"/io.*
}
cleanup() {
  stop_load
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  # fontconfig names a folder's cache file after the MD5 of its path.
  rm -f /var/cache/fontconfig/"$(printf '%s' "$work/program/Fonts" | md5sum | cut -c1-32)"-*.cache-* 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program folder: links to the real one's entries, the program itself (a
# hard link, else a copy: it finds its folder through /proc/self/exe) and a
# copy of Fonts.
mkdir "$work/program"
for entry in "$(dirname "$program")"/*; do
  name=$(basename "$entry")
  if [ "$entry" = "$program" ]; then
    ln "$entry" "$work/program/$name" 2>/dev/null || cp "$entry" "$work/program/$name"
  elif [ "$name" = Fonts ]; then
    cp -r "$entry" "$work/program/Fonts"
  else
    ln -s "$entry" "$work/program/$name"
  fi
done
chmod -R a+rX "$work/program"
exe="$work/program/$(basename "$program")"

# A private X server.
. tools/lib/private-xvfb.sh
start_private_xvfb "$work"

# Drops the page cache of every file under the given paths.
evict() {
  python3 - "$@" <<'PY'
import os, sys
for root in sys.argv[1:]:
    files = [root] if os.path.isfile(root) else [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
    for path in files:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
PY
}
evict_fonts() {
  evict /etc/fonts /usr/share/fontconfig /var/cache/fontconfig /usr/share/fonts /usr/local/share/fonts \
    "$work/program/Fonts" "$work/homes"
}

as_user=false unwritable=false
# Starts the program in the profile $1; prints its pid.
start() {
  local home=$1
  mkdir -p "$home/run" "$home/tmp"
  chmod 700 "$home/run"
  local as=()
  if $as_user; then
    chown -R 65534:65534 "$home"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  if $unwritable; then
    mkdir -p "$home/.cache/fontconfig" "$home/.fontconfig"
    chown 0:0 "$home/.cache/fontconfig" "$home/.fontconfig"
    chmod 755 "$home/.cache/fontconfig" "$home/.fontconfig"
  fi
  env -i PATH="$PATH" HOME="$home" DISPLAY="$display" LANG="${LANG:-C.UTF-8}" \
    XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" TERRAVANE_STARTUP_TIMING=1 \
    TERRAVANE_DOWNLOAD_HOST=127.0.0.1:9 "${as[@]}" "$exe" >"$home/out" 2>&1 &
  echo $!
}
# Waits for the first painted map of the start in $1 (pid $2), ends it and
# prints "step_ms thread_ms first_paint_ms".
finish() {
  local home=$1 pid=$2
  for _ in $(seq 600); do grep -q "first map painted" "$home/out" && break; sleep 0.05; done
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local log step thread paint
  log=$(cat "$home"/tmp/terravane-*/Terravane.log 2>/dev/null || true)
  step=$(sed -n 's/.*Start-up step LoadFonts: \([0-9.]*\) ms.*/\1/p' <<<"$log")
  thread=$(sed -n 's/.*Start-up fonts: \([0-9.]*\) ms.*/\1/p' <<<"$log")
  paint=$(sed -n 's/.*first map painted \([0-9]*\) ms.*/\1/p' "$home/out")
  echo "${step:--} ${thread:--} ${paint:--}"
}

# One condition: runs starts (by fours with at_once), each after $pre.
measure() {
  local name=$1 fresh=$2 at_once=$3 pre=$4
  rm -rf "$work/homes"
  mkdir -p "$work/homes"
  local h0="$work/homes/warm-up" pid
  pid=$(start "$h0")
  finish "$h0" "$pid" >/dev/null
  rm -rf "$h0/run" "$h0/tmp" "$h0/out"
  local r k homes pids
  for r in $(seq "$runs"); do
    homes=() pids=()
    for k in $(seq "$at_once"); do
      local h="$work/homes/$r.$k"
      if $fresh; then mkdir -p "$h"; else cp -a "$h0" "$h"; fi
      homes+=("$h")
    done
    eval "$pre"
    for h in "${homes[@]}"; do pids+=("$(start "$h")"); done
    for k in "${!homes[@]}"; do finish "${homes[$k]}" "${pids[$k]}"; done
  done >"$work/results"
  python3 - "$name" "$work/results" <<'PY'
import statistics, sys
name, path = sys.argv[1], sys.argv[2]
rows = [line.split() for line in open(path) if line.strip()]
def col(i):
    return sorted(float(r[i]) for r in rows if len(r) > i and r[i] != "-")
step, thread, paint = col(0), col(1), col(2)
if not step:
    print(f"{name:24s} no start logged its font step"); sys.exit()
p90 = step[min(len(step) - 1, round(0.9 * (len(step) - 1)))]
med = lambda v: f"{statistics.median(v):.1f}" if v else "-"
print(f"{name:24s} n={len(step):3d}  step ms: min {step[0]:6.1f} median {statistics.median(step):6.1f} "
      f"p90 {p90:6.1f} max {step[-1]:6.1f} | own thread median {med(thread)} | first paint median {med(paint)}")
print(" " * 25 + "steps: " + " ".join(f"{v:g}" for v in (float(r[0]) for r in rows if r and r[0] != "-")))
PY
}

busy() {
  local i
  for i in $(seq "$(nproc)"); do
    (while :; do :; done) &
    load_pids+=($!)
  done
}
io() {
  local k
  for k in 1 2; do
    (while :; do dd if=/dev/zero of="$work/io.$k" bs=1M count=1024 conv=fsync status=none; done) &
    load_pids+=($!)
  done
  (while :; do dd if=/dev/zero of="$work/io.s" bs=4k count=1 conv=fsync status=none; done) &
  load_pids+=($!)
  sleep 2
}

echo "program $program, display $display 1920x1080, $runs starts a condition, $(nproc) cores"
for c in "${conditions[@]}"; do
  as_user=false unwritable=false
  case $c in
  warm) measure "$c" false 1 : ;;
  user-warm) as_user=true; measure "$c" false 1 : ;;
  user-fresh) as_user=true; measure "$c" true 1 : ;;
  user-unwritable) as_user=true unwritable=true; measure "$c" false 1 : ;;
  stale) measure "$c" false 1 'touch "$work/program/Fonts"' ;;
  stale-user) as_user=true; measure "$c" false 1 'touch "$work/program/Fonts"' ;;
  cold) measure "$c" false 1 evict_fonts ;;
  cold-user-unwritable) as_user=true unwritable=true; measure "$c" false 1 evict_fonts ;;
  at-once) measure "$c" false 4 'touch "$work/program/Fonts"' ;;
  cpu-load) busy; measure "$c" false 1 :; stop_load ;;
  io-load) io; measure "$c" false 1 :; stop_load ;;
  cold-io-load) io; measure "$c" false 1 evict_fonts; stop_load ;;
  cold-io-user-unwritable) io; as_user=true unwritable=true; measure "$c" false 1 evict_fonts; stop_load ;;
  at-once-cold-io) io; measure "$c" false 4 'evict_fonts; touch "$work/program/Fonts"'; stop_load ;;
  *) echo "unknown condition $c" >&2; exit 2 ;;
  esac
done
