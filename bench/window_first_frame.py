#!/usr/bin/env python3
"""What a rider sees as the window opens, watched from outside under a virtual X server.

usage: bench/window_first_frame.py PROGRAM [RUNS] [fresh|kept]

Each run starts `PROGRAM --window` (a fresh data folder each time, or one kept across runs),
waits for its window to be mapped, then captures the window (xwd) as fast as it can and reports,
in ms from the program's start: when the window was mapped, the first capture that was not black
below the status bar, and the first capture showing the login screen (a capture counts from when
it was asked for); and whether the first capture after the map was black. Prints one line per run and
the medians. Needs Xvfb, xwininfo and xwd.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def start_display():
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x1100x24", "-nolisten", "tcp"],
                              pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    return server, ":" + number.decode().strip()


def find_window(env):
    out = subprocess.run(["xwininfo", "-name", "Fennowlark"], env=env, capture_output=True, text=True).stdout
    wid, viewable = None, False
    for line in out.splitlines():
        if "Window id:" in line:
            wid = line.split()[3]
        if "Map State:" in line:
            viewable = line.split()[-1] == "IsViewable"
    return wid, viewable


def pixels(env, wid, points):
    """The 0xRRGGBB values of the window at `points`, from one xwd capture (None if it failed)."""
    data = subprocess.run(["xwd", "-id", wid, "-silent"], env=env, capture_output=True).stdout
    if len(data) < 100:
        return None
    f = struct.unpack(">25I", data[:100])
    header, byte_order, bpp, bpl, ncolors = f[0], f[7], f[11], f[12], f[19]
    if bpp != 32:
        return None
    base = header + 12 * ncolors
    order = "<I" if byte_order == 0 else ">I"
    out = []
    for x, y in points:
        at = base + y * bpl + x * 4
        if at + 4 > len(data):
            return None
        out.append(struct.unpack(order, data[at:at + 4])[0] & 0xFFFFFF)
    return out


def bright(v):
    return ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) > 3 * 150


def black(v):
    return ((v >> 16) & 0xFF) < 8 and ((v >> 8) & 0xFF) < 8 and (v & 0xFF) < 8


def one_run(program, env, data_dir):
    t0 = time.monotonic()
    proc = subprocess.Popen([program, "--window", "--data-dir", data_dir], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = lambda: round((time.monotonic() - t0) * 1000)
    mapped = shown = login = first_black = None
    wid = None
    try:
        while ms() < 60000 and login is None:
            if mapped is None:
                wid, viewable = find_window(env)
                if viewable:
                    mapped = ms()
                continue
            # Below the 20-point status bar: the splash is brown there, the login screen light.
            asked = ms()  # a capture shows the screen as it was when asked for
            p = pixels(env, wid, [(320, 100), (320, 500), (320, 900), (320, 700)])
            if p is None:
                continue
            if first_black is None:
                first_black = any(black(v) for v in p[:3])
            if shown is None and not any(black(v) for v in p[:3]):
                shown = asked
            if bright(p[3]):
                login = asked
    finally:
        proc.kill()
        proc.wait()
    return mapped, shown, login, first_black


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    mode = sys.argv[3] if len(sys.argv) > 3 else "fresh"
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    work = tempfile.mkdtemp(prefix="fennowlark-first-frame-")
    results = []
    try:
        for i in range(runs):
            data = os.path.join(work, "data")
            if mode == "fresh":
                shutil.rmtree(data, ignore_errors=True)
            r = one_run(program, env, data)
            results.append(r)
            print(f"run {i + 1}: mapped {r[0]} ms, first non-black frame {r[1]} ms, login screen {r[2]} ms, "
                  f"first capture after the map {'black' if r[3] else 'not black'}", flush=True)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    done = [r for r in results if None not in r]
    if done:
        med = lambda k: statistics.median(r[k] for r in done)
        black_after_map = statistics.median(r[1] - r[0] for r in done)
        print(f"median of {len(done)} ({mode}): mapped {med(0)} ms, first non-black {med(1)} ms "
              f"(black {black_after_map} ms after the map), login {med(2)} ms; "
              f"{sum(1 for r in done if r[3])} of {len(done)} first captures after the map black")


if __name__ == "__main__":
    main()
