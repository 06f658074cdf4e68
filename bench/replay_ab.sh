#!/usr/bin/env bash
# Two builds of the program side by side on the whole headless replay: the 10-hour and the 1-hour
# synthetic rides (made by replay_cost.sh into /dev/shm/fennowlark-replay-cost), old and new run in
# turn ROUNDS times with gpsbabel converting the 10-hour file in each round, so all see the same
# machine. Prints medians of CPU (user + sys), peak RSS and minor page faults, and the median of
# the rounds' own ratios to gpsbabel.
#
#   bench/replay_ab.sh ROUNDS OLD-PROGRAM NEW-PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
n=$1; old=$(realpath "$2"); new=$(realpath "$3"); r=/dev/shm/fennowlark-replay-cost
mkdir -p "$r"
for h in 1 10; do
  [[ -f "$r/ride${h}h.gpx" ]] || python3 "$here/synthetic_ride.py" "$h" "$r/ride${h}h.gpx" 7
done
w=$(mktemp -d -p /dev/shm fennowlark-replay-ab.XXXXXX); trap 'rm -rf "$w"' EXIT
once() {  # once OUT COMMAND...: appends "cpu peakMiB faults" to OUT, CPU to the microsecond
  local out=$1; shift
  python3 "$here/rusage.py" "$w/$out" "$@" 2>"$w/err" || { cat "$w/err" >&2; exit 1; }
}
replay() { local d; d=$(mktemp -d -p "$w"); once "$1" "$2" --headless --replay "$r/ride$3.gpx" --data-dir "$d"; rm -rf "$d"; }
for ((i = 0; i < n; i++)); do
  for h in 10h 1h; do replay "old$h" "$old" "$h"; replay "new$h" "$new" "$h"; done
  once gpsbabel gpsbabel -i gpx -f "$r/ride10h.gpx" -o unicsv -F "$w/out.csv"
done
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for f in old10h new10h old1h new1h gpsbabel; do
  printf "%-9s CPU %.3f s  peak %.1f MiB  faults %d\n" "$f" "$(cut -d' ' -f1 "$w/$f" | median)" \
    "$(cut -d' ' -f2 "$w/$f" | median)" "$(cut -d' ' -f3 "$w/$f" | median)"
done
# The machine's state drifts over minutes and moves gpsbabel more than the program (twice the
# faults): each round's own ratio, then their median, compares under the same conditions.
for f in old10h new10h; do
  printf "%-9s / gpsbabel, median of the rounds' ratios: %.2f\n" "$f" \
    "$(paste -d' ' "$w/$f" "$w/gpsbabel" | awk '{print $1 / $4}' | median)"
done
# New against old straight, run next to each other in each round.
for h in 10h 1h; do
  printf "new%-6s / old%s, median of the rounds' ratios: %.3f\n" "$h" "$h" \
    "$(paste -d' ' "$w/new$h" "$w/old$h" | awk '{print $1 / $4}' | median)"
done
