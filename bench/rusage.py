#!/usr/bin/env python3
"""Runs a command and appends "CPU-seconds peak-MiB minor-faults" of it to a file, CPU (user + sys)
in microseconds as the kernel counts them: /usr/bin/time rounds to 10 ms, as much as the
differences the A/B scripts look for. The command's output goes to /dev/null, its errors to
stderr; a failing command fails this script.

  bench/rusage.py OUT COMMAND...
"""
import os, subprocess, sys

out, argv = sys.argv[1], sys.argv[2:]
child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit(f"{argv[0]} failed ({status})")
with open(out, "a") as f:
    f.write(f"{usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss / 1024:.2f} {usage.ru_minflt}\n")
