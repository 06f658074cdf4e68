#!/usr/bin/env python3
"""One fling of a ride's detail list in the real window, watched from outside under a virtual X
server: the CPU the program spends in the 10 s after the finger lets go, and how long until it is
idle again.

usage: bench/window_fling.py PROGRAM NOTE_CHARACTERS [RUNS] [--shots DIR]

Makes a data folder with one ride (the 10 km sample track replayed headless) whose note is
NOTE_CHARACTERS long (words, no line breaks), starts `PROGRAM --window` on it, and walks as a new
rider does with the mouse (X test events): "Remind Me Later" on the login screen, "Accept Terms of
Service", the History tab, the ride's row, then on the ride's detail list one fling: the button pressed low on the list,
drawn 300 points up in 20 moves 8 ms apart, let go. Each run starts the program anew. Prints the
CPU seconds (all threads, from /proc) in the 10 s after the release and the seconds until a
quarter second passes with under 5 % of a core. With --shots, writes a PNG of the window after
each step. Needs Xvfb, xwininfo, xwd and libXtst.
"""
import ctypes
import os
import shutil
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TRACK = os.path.join(HERE, "..", "tests", "fixtures", "rides", "ride-10km.gpx")
SCALE = 2  # window pixels per point

# Where the rider's finger goes, in points of the 320 x 480 window.
LATER = (160, 427)        # "Remind Me Later"
ACCEPT = (160, 421)       # "Accept Terms of Service"
HISTORY_TAB = (96, 457)   # the tab bar's History
FIRST_RIDE = (160, 227)   # the ride's row in the History list
LIST_LOW = (160, 400)     # low on the detail list (above the tab bar), where the fling starts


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


def window_geometry(env):
    out = subprocess.run(["xwininfo", "-name", "Fennowlark"], env=env, capture_output=True, text=True).stdout
    info = {}
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("xwininfo: Window id:"):
            info["id"] = line.split()[3]
        elif line.startswith("Absolute upper-left X:"):
            info["x"] = int(line.split()[-1])
        elif line.startswith("Absolute upper-left Y:"):
            info["y"] = int(line.split()[-1])
        elif line.startswith("Map State:"):
            info["viewable"] = line.split()[-1] == "IsViewable"
    return info


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + r for r in rows)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def shot(env, wid, path):
    data = subprocess.run(["xwd", "-id", wid, "-silent"], env=env, capture_output=True).stdout
    f = struct.unpack(">25I", data[:100])
    header, byte_order, width, height, bpp, bpl, ncolors = f[0], f[7], f[4], f[5], f[11], f[12], f[19]
    if bpp != 32:
        return
    base = header + 12 * ncolors
    rows = []
    for y in range(height):
        row = bytearray()
        line = data[base + y * bpl: base + y * bpl + width * 4]
        for x in range(width):
            b, g, r = (line[4 * x], line[4 * x + 1], line[4 * x + 2]) if byte_order == 0 else \
                      (line[4 * x + 3], line[4 * x + 2], line[4 * x + 1])
            row += bytes((r, g, b))
        rows.append(bytes(row))
    write_png(path, width, height, rows)


class Finger:
    """The mouse through the X test extension, in window points."""

    def __init__(self, display, origin):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        self.origin = origin

    def move(self, p):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, self.origin[0] + int(p[0] * SCALE),
                                       self.origin[1] + int(p[1] * SCALE), 0)
        self.x11.XFlush(self.dpy)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)

    def tap(self, p):
        self.move(p)
        time.sleep(0.05)
        self.button(True)
        time.sleep(0.08)
        self.button(False)

    def fling(self, p, dy, moves=20, gap=0.008):
        self.move(p)
        time.sleep(0.05)
        self.button(True)
        for i in range(1, moves + 1):
            time.sleep(gap)
            self.move((p[0], p[1] + dy * i / moves))
        self.button(False)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def make_data(program, work, characters):
    data = os.path.join(work, "data")
    subprocess.run([program, "--headless", "--replay", TRACK, "--data-dir", data], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    words = "Headwind along the river, then up to the Königsstuhl in light rain; legs felt good after the break."
    note = (words + " ") * (characters // (len(words) + 1) + 1)
    note = note[:characters]
    found = [os.path.join(d, f) for d, _, fs in os.walk(data) for f in fs if f == "database.sqlite3"]
    db = sqlite3.connect(found[0])
    db.execute("UPDATE session_data SET description = ?", (note,))
    db.commit()
    db.close()
    return data


def one_run(program, env, display, data, shots, run):
    proc = subprocess.Popen([program, "--window", "--data-dir", data], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        info = {}
        until = time.monotonic() + 60
        while time.monotonic() < until and not info.get("viewable"):
            time.sleep(0.1)
            info = window_geometry(env)
        finger = Finger(display, (info["x"], info["y"]))
        step = lambda name, wait: (time.sleep(wait),
                                   shots and shot(env, info["id"], os.path.join(shots, f"{run}-{name}.png")))
        step("start", 4)
        finger.tap(LATER)
        step("later", 2)
        finger.tap(ACCEPT)
        step("accepted", 3)
        finger.tap(HISTORY_TAB)
        step("history", 2)
        finger.tap(FIRST_RIDE)
        step("detail", 4)
        before = cpu_seconds(proc.pid)
        finger.fling(LIST_LOW, -300)
        released = time.monotonic()
        idle_at, last, last_t = None, before, released
        while time.monotonic() - released < 10:
            time.sleep(0.25)
            now, t = cpu_seconds(proc.pid), time.monotonic()
            if idle_at is None and (now - last) / (t - last_t) < 0.05:
                idle_at = last_t - released
            last, last_t = now, t
        spent = cpu_seconds(proc.pid) - before
        step("flung", 0)
        return spent, idle_at
    finally:
        proc.kill()
        proc.wait()


def main():
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        i = args.index("--shots")
        shots = args[i + 1]
        del args[i:i + 2]
        os.makedirs(shots, exist_ok=True)
    program = os.path.abspath(args[0])
    characters = int(args[1])
    runs = int(args[2]) if len(args) > 2 else 3
    server, display = start_display()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    work = tempfile.mkdtemp(prefix="fennowlark-fling-")
    results = []
    try:
        data = make_data(program, work, characters)
        for run in range(runs):
            spent, idle = one_run(program, env, display, data, shots, run + 1)
            results.append((spent, idle))
            idle_text = f"{idle:.2f} s" if idle is not None else "not within 10 s"
            print(f"note {characters} characters, run {run + 1}: CPU {spent:.2f} s in the 10 s after the fling, "
                  f"idle after {idle_text}", flush=True)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    print(f"median of {len(results)}: CPU {statistics.median(r[0] for r in results):.2f} s")


if __name__ == "__main__":
    main()
