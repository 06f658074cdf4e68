#!/usr/bin/env bash
# The database thread's instructions in one headless replay under callgrind (threads apart):
#   bench/db_thread_callgrind.sh PROGRAM RIDE TAG
# prints the whole program's total, the total of the thread that runs the grouped commits and
# the number of commits, and keeps that thread's call tree in /tmp/db-thread-TAG.tree. The
# number of commits follows the wall clock (a group gathers for 20 ms and valgrind slows the
# producer), so compare runs together with their commit counts.
set -euo pipefail
prog="$1"; ride="$2"; tag="$3"
d=$(mktemp -d -p /dev/shm db-thread.XXXXXX)
out=$(mktemp -d -p /tmp db-thread-cg.XXXXXX)
trap 'rm -rf "$d" "$out"' EXIT
valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/cg" "$prog" --headless \
  --replay "$ride" --data-dir "$d" >/dev/null 2>&1
total=0; db=0; commits=""
for f in "$out"/cg-*; do
  t=$(callgrind_annotate "$f" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  total=$((total + t))
  callgrind_annotate --inclusive=yes --tree=calling --threshold=100 "$f" 2>/dev/null >"$out/tree"
  if grep -q "commitPendingWrites() (" "$out/tree"; then
    db=$t
    commits=$(grep "ThreadsafeDBModule::commitPendingWrites() (" "$out/tree" | head -1 | grep -o "([0-9,]*x)")
    cp "$out/tree" "/tmp/db-thread-$tag.tree"
  fi
done
echo "$tag: program $total, database thread $db, commits $commits"
