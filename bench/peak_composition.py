#!/usr/bin/env python3
"""What a process's peak resident memory is made of.

    bench/peak_composition.py COMMAND [ARGS...]

Runs COMMAND, keeps /proc/PID/smaps from the moment its resident set was largest (sampled every
millisecond), and prints it summed by kind: file-backed pages (shared libraries, the program,
fonts; clean, or dirtied by relocation), the main heap, anonymous blocks of 128 KiB and more
(large allocations, which malloc maps on their own here, and other threads' malloc arenas),
thread stacks; then the file-backed pages by file. /usr/bin/time's %M is the kernel's own peak
(VmHWM), printed beside the sample's.
"""
import collections
import re
import subprocess
import sys
import time


def main():
    cmd = sys.argv[1:]
    if not cmd:
        sys.exit(__doc__)
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    best, snap, hwm, threads = 0, None, 0, 0
    while p.poll() is None:
        try:
            with open(f"/proc/{p.pid}/status") as f:
                st = f.read()
            rss = int(re.search(r"VmRSS:\s+(\d+)", st).group(1))
            hwm = int(re.search(r"VmHWM:\s+(\d+)", st).group(1))
            if rss > best:
                with open(f"/proc/{p.pid}/smaps") as f:
                    maps = f.read()
                # A process on its way out unmaps while it is read: such a reading is not kept.
                if sum(int(v) for v in re.findall(r"^Rss:\s+(\d+)", maps, re.M)) >= 0.95 * rss:
                    threads = int(re.search(r"Threads:\s+(\d+)", st).group(1))
                    best, snap = rss, maps
        except (OSError, AttributeError):
            pass
        time.sleep(0.001)
    if snap is None:
        sys.exit("the process ended before it could be sampled")
    maps, cur = [], None
    for line in snap.splitlines():
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$", line)
        if m:
            cur = {"name": m.group(4) or "[anon]", "kib": (int(m.group(2), 16) - int(m.group(1), 16)) // 1024,
                   "perm": m.group(3)}
            maps.append(cur)
            continue
        m = re.match(r"^(\w+):\s+(\d+) kB", line)
        if m and cur is not None:
            cur[m.group(1)] = int(m.group(2))
    kinds, files = collections.Counter(), collections.Counter()
    for mp in maps:
        name, rss = mp["name"], mp.get("Rss", 0)
        if name.startswith("/"):
            dirty = mp.get("Private_Dirty", 0)
            kinds["file-backed, clean (code, read-only data, fonts)"] += rss - dirty
            kinds["file-backed, dirty (relocated data, .data, .bss)"] += dirty
            files[name.rsplit("/", 1)[-1]] += rss
        elif name == "[heap]":
            kinds["main heap"] += rss
        elif name.startswith("[stack"):
            kinds["main thread's stack"] += rss
        elif name == "[anon]":
            if 8180 <= mp["kib"] <= 8200:
                kinds["thread stacks"] += rss
            elif mp["kib"] >= 128:
                kinds["anonymous blocks >= 128 KiB (large allocations, thread arenas)"] += rss
            else:
                kinds["anonymous, small"] += rss
        else:
            kinds[name] += rss
    print(f"peak sampled {best / 1024:.1f} MiB (VmHWM {hwm / 1024:.1f} MiB), {threads} threads")
    for k, v in kinds.most_common():
        if v:
            print(f"{v / 1024:8.1f} MiB  {k}")
    print("file-backed by file:")
    for k, v in files.most_common(15):
        print(f"{v / 1024:8.1f} MiB  {k}")


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        pass
