#!/usr/bin/env bash
# The whole headless replay of a 10-hour, 36 000-point ride next to gpsbabel converting the same
# GPX file to CSV (every track point), run alternately so both see the same machine; data folder
# and files on /dev/shm. Prints each run and the medians.
#
#   bench/headless_vs_gpsbabel.sh [RUNS] [PROGRAM]
#
# Needs gpsbabel (apt-get install gpsbabel; for this measurement only) and the bench_replay
# program of the same build (it writes the synthetic ride).
set -euo pipefail
runs="${1:-11}"
prog="${2:-$(dirname "$0")/../build/src/fennowlark}"
bench="$(dirname "$prog")/../bench/bench_replay"
# Each run's own folder for its ride, figures and data folders: runs side by side do not mix.
work=$(mktemp -d -p /dev/shm fennowlark-vs-gpsbabel.XXXXXX)
trap 'rm -rf "$work"' EXIT
gpx="$work/synthetic-10h.gpx"
"$bench" --write-gpx "$gpx" >/dev/null
fmt="%e %U %S %M"
: >"$work/fw-times"; : >"$work/gb-times"
for ((i = 0; i < runs; i++)); do
  d=$(mktemp -d -p "$work")
  /usr/bin/time -o "$work/t" -f "$fmt" "$prog" --headless --replay "$gpx" --data-dir "$d" >/dev/null 2>&1
  cat "$work/t" >>"$work/fw-times"; rm -rf "$d"
  /usr/bin/time -o "$work/t" -f "$fmt" gpsbabel -i gpx -f "$gpx" -t -o unicsv -F "$work/gpsbabel-out.csv"
  cat "$work/t" >>"$work/gb-times"
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
summary() {  # medians of wall, user, sys and peak; the range of wall and the largest peak
  local f="$1" name="$2"
  local w u s m wmin wmax mmax
  w=$(cut -d' ' -f1 "$f" | median); u=$(cut -d' ' -f2 "$f" | median); s=$(cut -d' ' -f3 "$f" | median)
  m=$(cut -d' ' -f4 "$f" | median); mmax=$(cut -d' ' -f4 "$f" | sort -n | tail -1)
  wmin=$(cut -d' ' -f1 "$f" | sort -n | head -1); wmax=$(cut -d' ' -f1 "$f" | sort -n | tail -1)
  awk -v n="$name" -v w="$w" -v a="$wmin" -v b="$wmax" -v u="$u" -v s="$s" -v m="$m" -v x="$mmax" 'BEGIN {
    printf "%-11s wall %.2f s (%.2f-%.2f), user %.2f s, sys %.2f s, peak %.1f MiB (largest %.1f)\n",
           n, w, a, b, u, s, m / 1024, x / 1024 }'
}
summary "$work/fw-times" fennowlark
summary "$work/gb-times" gpsbabel
