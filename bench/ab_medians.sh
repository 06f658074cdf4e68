#!/bin/bash
# Runs two builds of a Google Benchmark program in turn, N times each, and prints the medians
# of wall and CPU time of every benchmark: a before/after comparison on a machine others load.
#   bench/ab_medians.sh N FILTER BEFORE_BINARY AFTER_BINARY
set -euo pipefail
n=$1; filter=$2; before=$3; after=$4
for _ in $(seq "$n"); do
  for side in before after; do
    bin=$before; [ "$side" = after ] && bin=$after
    "$bin" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
      grep '^"BM' | awk -F, -v s="$side" '{print s, $1, $3, $4}'
  done
done | python3 -c '
import statistics, sys
runs = {}
for line in sys.stdin:
    side, name, wall, cpu = line.split()
    runs.setdefault((name, side), []).append((float(wall), float(cpu)))
for (name, side), xs in sorted(runs.items()):
    walls = sorted(x[0] for x in xs)
    cpus = sorted(x[1] for x in xs)
    print("%-6s %s wall median %.2f, CPU median %.2f (%d runs; wall %s; CPU %s)" % (
        side, name, statistics.median(walls), statistics.median(cpus), len(xs),
        " ".join("%.1f" % w for w in walls), " ".join("%.1f" % c for c in cpus)))
'
