#!/usr/bin/env bash
# What the whole headless replay costs, by the ride's length and next to gpsbabel reading the same
# file: the 10-hour ride (36 000 points with heart rate and cadence) and the 1-hour one from
# synthetic_ride.py (seed 7), gpsbabel converting the 10-hour GPX to CSV, run in turn PAIRS times
# so that all three see the same machine. Data folders and files on /dev/shm. Prints each run and
# the medians of CPU time (user + sys, which a busy machine disturbs less than wall time), wall
# time and peak RSS, and the 10-hour ride's CPU over the 1-hour ride's.
#
#   bench/replay_cost.sh [PAIRS] [PROGRAM]
#
# PROGRAM defaults to build/src/fennowlark (what ./run builds). gpsbabel is needed for the
# measurement only (apt-get install gpsbabel).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pairs="${1:-7}"
prog="$(realpath "${2:-$here/../build/src/fennowlark}")"
rides=/dev/shm/fennowlark-replay-cost
mkdir -p "$rides"
for h in 1 10; do
  [[ -f "$rides/ride${h}h.gpx" ]] || python3 "$here/synthetic_ride.py" "$h" "$rides/ride${h}h.gpx" 7
done
# Each run's own folder for its figures and data folders: runs side by side do not mix.
work=$(mktemp -d -p /dev/shm fennowlark-replay-cost.XXXXXX)
trap 'rm -rf "$work"' EXIT
ln -s "$rides/ride1h.gpx" "$rides/ride10h.gpx" "$work/"
fmt="%e %U %S %M"
: >"$work/fw10"; : >"$work/fw1"; : >"$work/gb"
once() {  # once OUT COMMAND...: appends "wall user sys peakKiB" to OUT
  local out="$1"; shift
  /usr/bin/time -o "$work/t" -f "$fmt" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/t" >>"$out"
}
replay() {
  local d; d=$(mktemp -d -p "$work")
  once "$1" "$prog" --headless --replay "$work/ride$2.gpx" --data-dir "$d"
  rm -rf "$d"
}
for ((i = 0; i < pairs; i++)); do
  replay "$work/fw10" 10h
  once "$work/gb" gpsbabel -i gpx -f "$work/ride10h.gpx" -o unicsv -F "$work/out.csv"
  replay "$work/fw1" 1h
done
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
cpu() { awk '{print $2 + $3}' "$1" | median; }
summary() {
  local f="$1" name="$2"
  awk -v n="$name" -v c="$(cpu "$f")" -v w="$(cut -d' ' -f1 "$f" | median)" -v m="$(cut -d' ' -f4 "$f" | median)" \
      -v x="$(cut -d' ' -f4 "$f" | sort -n | tail -1)" 'BEGIN {
    printf "%-26s CPU %.2f s, wall %.2f s, peak %.1f MiB (largest %.1f)\n", n, c, w, m / 1024, x / 1024 }'
}
echo "runs (wall user sys peak-KiB):"; paste -d'|' "$work/fw10" "$work/gb" "$work/fw1" | sed 's/|/  |  /g'
summary "$work/fw10" "fennowlark, 10 h"
summary "$work/gb" "gpsbabel, 10 h"
summary "$work/fw1" "fennowlark, 1 h"
awk -v a="$(cpu "$work/fw10")" -v b="$(cpu "$work/fw1")" -v g="$(cpu "$work/gb")" 'BEGIN {
  printf "10 h / 1 h CPU: %.1f; fennowlark / gpsbabel CPU: %.2f\n", a / b, a / g }'
