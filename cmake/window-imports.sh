#!/bin/sh
# window-imports.sh MODULE OUT
# The window module takes the program's own code (views, main loop, renderer) from the program
# when it is loaded, so the program exports exactly what the module uses: OUT is a response
# file of link options (for the compiler driver) that pulls each such symbol into the program
# (--undefined, which both linkers know) and exports them through OUT.list. A symbol the program
# lacks fails the module's load at once (it is loaded with every symbol bound), with the reason.
# The module's own copies of inline statics and class data (nm types u and V) are exported too,
# so that both sides share the program's one copy. Rewritten only when it changes, so the
# program is linked again only when the module's imports change.
set -eu
module="$1"
out="$2"
# What none of the module's own libraries define: the program's part.
imports=$(ldd -r "$module" 2>&1 | sed -n 's/^undefined symbol: \([^[:space:]]*\).*/\1/p' | sort -u)
shared=$(nm -D --defined-only --format=posix "$module" | awk '$2 == "u" || $2 == "V" { print $1 }' | sort -u)
{
    echo "{"
    printf '%s\n%s\n' "$imports" "$shared" | sed -n 's/^\(..*\)$/  "\1";/p' | sort -u
    echo "};"
} > "$out.list.tmp"
{
    printf '%s\n' "$imports" | sed -n 's/^\(..*\)$/-Wl,--undefined=\1/p'
    echo "-Wl,--dynamic-list=$out.list"
} > "$out.tmp"
for f in "$out.list" "$out"; do
    if cmp -s "$f.tmp" "$f"; then rm -f "$f.tmp"; else mv -f "$f.tmp" "$f"; fi
done
