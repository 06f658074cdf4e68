#!/usr/bin/env python3
"""A paced headless replay killed with SIGKILL at random moments, each kill followed by a resume,
against an uninterrupted replay of the same file.

    bench/kill_resume.py [--program build/src/fennowlark] [--ride FILE] [--kills 20] [--pace 60] [--seed N]
                         [--at SECONDS,... | --after MIN,MAX] [--keep DIR]

For every kill it reports the moment of the ride it hit (measured from the wall time since the run
said "recording", times the pace), the last position committed before it, how many positions the
uninterrupted run stored in between (the positions the grouped writes had not committed yet), and
`pragma integrity_check`. At the end, the resumed ride's distance and moving duration next to the
uninterrupted run's, the heart-rate, cadence and speed samples each stored, and its heart-rate and
cadence averages (within 1) and maxima (equal); the
script fails when they are not, and when a stored position shares its time with the one before
it or a stored distance (positions, speed samples) goes back.

`--after MIN,MAX` kills each run MIN to MAX seconds (wall time) after it said "recording", instead
of at random moments of the ride: kills that fall before the resumed run has stored much.
"""
import argparse
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from datetime import datetime

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DB = os.path.join("Documents", "database.sqlite3")
STOP = 1000  # speed_type of a stop point, a copy of the fix before it


def track_times(path):
    times = []
    for pt in ET.parse(path).getroot().iter():
        if pt.tag.endswith("trkpt"):
            for c in pt:
                if c.tag.endswith("time"):
                    times.append(datetime.fromisoformat(c.text.replace("Z", "+00:00")).timestamp())
    return times


def replay(program, ride, data, pace, open_ride="resume"):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.Popen(
        [program, "--headless", "--replay", ride, "--data-dir", data, "--speed", pace, "--open-ride", open_ride],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)


def committed(data):
    """The open ride's last committed position (ms) and its count, and the integrity check."""
    con = sqlite3.connect(os.path.join(data, DB))
    try:
        check = con.execute("pragma integrity_check").fetchone()[0]
        row = con.execute("SELECT session_id FROM session_data WHERE is_active = 0").fetchone()
        if not row:
            return check, None, 0, -1
        last, count = con.execute(
            "SELECT max(unix_timestamp), count(*) FROM gps_data WHERE session_id = ?", (row[0],)).fetchone()
        saved = con.execute("SELECT last_saved_timestamp FROM session_data WHERE session_id = ?",
                            (row[0],)).fetchone()[0]
        return check, last, count, saved
    finally:
        con.close()


def stored_faults(data, ride):
    """Positions stored twice (the fix of the one before again, or one older than it); stored
    distances lower than the one before them (positions, then speed samples). A stop point and a
    fix can share a moment in any run: the fix came just as the stop was detected."""
    con = sqlite3.connect(os.path.join(data, DB))
    try:
        points = con.execute("SELECT unix_timestamp, distanceInMeter, gps_unix_timestamp, speed_type FROM gps_data "
                             "WHERE session_id = ? ORDER BY gps_data_id", (ride,)).fetchall()
        speeds = [r[0] for r in con.execute("SELECT distance FROM speed WHERE session_id = ? ORDER BY speed_id",
                                            (ride,))]
    finally:
        con.close()
    # The last is the copy of the last position that closes the ride, stamped with its end.
    twice = sum(1 for a, b in zip(points[:-1], points[1:-1])
                if b[0] < a[0] or (b[2] == a[2] and STOP not in (a[3], b[3])))
    distances = [p[1] for p in points]
    back = sum(1 for a, b in zip(distances, distances[1:]) if b < a) + sum(
        1 for a, b in zip(speeds, speeds[1:]) if b < a)
    return twice, back


def sample_counts(data, ride):
    """The ride's stored heart-rate, cadence and speed samples."""
    con = sqlite3.connect(os.path.join(data, DB))
    try:
        return tuple(con.execute(f"SELECT count(*) FROM {table} WHERE session_id = ?", (ride,)).fetchone()[0]
                     for table in ("heartrate", "cadence", "speed"))
    finally:
        con.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "src", "fennowlark"))
    ap.add_argument("--ride", default=os.path.join(ROOT, "tests", "fixtures", "rides",
                                                   "ride-51km-2h25-hr-cadence.gpx"))
    ap.add_argument("--kills", type=int, default=20)
    ap.add_argument("--pace", type=float, default=60)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--at", help="comma-separated ride seconds to kill at, instead of random ones")
    ap.add_argument("--after", help="MIN,MAX: kill each run this many wall seconds after it said recording")
    ap.add_argument("--keep", help="a folder to keep the killed ride's data folder in")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    times = track_times(a.ride)
    t0, t1 = times[0], times[-1]

    with tempfile.TemporaryDirectory() as whole_dir, tempfile.TemporaryDirectory() as kill_dir:
        os.chmod(whole_dir, 0o700)
        os.chmod(kill_dir, 0o700)
        p = replay(a.program, a.ride, whole_dir, "max", "close")
        out, err = p.communicate()
        if p.returncode != 0:
            sys.exit("uninterrupted replay failed: " + err.decode())
        whole = json.loads(out)
        con = sqlite3.connect(os.path.join(whole_dir, DB))
        stored = sorted(r[0] for r in con.execute(
            "SELECT unix_timestamp FROM gps_data WHERE session_id = ?", (whole["local_id"],)))[:-1]  # without the end copy
        con.close()
        whole_samples = sample_counts(whole_dir, whole["local_id"])

        targets = sorted(rng.uniform(t0 + 30, t1 - 30) for _ in range(a.kills))
        if a.at:
            targets = [t0 + float(x) for x in a.at.split(",")]
        print(f"ride {os.path.basename(a.ride)}: {len(times)} fixes, {t1 - t0:.0f} s; pace {a.pace:g}; "
              f"seed {a.seed}")
        print("kill | ride second hit | last committed position | positions not committed | integrity")
        lost_total, rows = 0, []
        for k, target in enumerate(targets, 1):
            _, last_ms, _, saved_ms = committed(kill_dir) if os.path.exists(os.path.join(kill_dir, DB)) else (
                "ok", None, 0, -1)
            known = max(last_ms or 0, saved_ms or 0) / 1000.0
            # The ride is reopened at its last known moment and the track goes on from there (the
            # track's start at first).
            first = known if known >= t0 else t0
            p = replay(a.program, a.ride, kill_dir, f"{a.pace:g}")
            line = b""
            while b"fennowlark: recording" not in line:
                line = p.stderr.readline()
                if not line:
                    sys.exit("run ended before recording: " + p.communicate()[1].decode())
            started = time.monotonic()
            wait = max(0.05, (target - first) / a.pace)
            if a.after:
                wait = rng.uniform(*(float(x) for x in a.after.split(",")))
            time.sleep(wait)
            if p.poll() is not None:
                sys.exit(f"kill {k}: the run ended before the kill")
            p.send_signal(signal.SIGKILL)
            hit = first + (time.monotonic() - started) * a.pace
            p.wait()
            check, last_ms, count, saved_ms = committed(kill_dir)
            last = (last_ms or 0) / 1000.0
            if os.environ.get("KILL_DEBUG"):
                print(f"     saved at {(saved_ms or 0) / 1000.0 - t0:.1f}, {count} positions")
            lost = sum(1 for s in stored if last < s / 1000.0 <= hit)
            lost_total += lost
            rows.append((k, hit - t0, last - t0, lost, check))
            print(f"{k:4d} | {hit - t0:15.1f} | {last - t0:23.1f} | {lost:23d} | {check}")
            if check != "ok":
                sys.exit("integrity check failed")

        p = replay(a.program, a.ride, kill_dir, "max")
        out, err = p.communicate()
        if p.returncode != 0:
            sys.exit("final resume failed: " + err.decode())
        resumed = json.loads(out)
        check = committed(kill_dir)[0]
        twice, back = stored_faults(kill_dir, resumed["local_id"])
        resumed_samples = sample_counts(kill_dir, resumed["local_id"])
        if a.keep:
            subprocess.run(["cp", "-a", kill_dir, a.keep], check=True)

    d0, d1 = whole["distance_m"], resumed["distance_m"]
    print(f"positions not committed at the kills: {lost_total} in {len(targets)} kills "
          f"(at most {max(r[3] for r in rows)} at one)")
    print(f"distance: uninterrupted {d0:.1f} m, resumed {d1:.1f} m ({(d1 - d0) / d0 * 100:+.3f} %)")
    print(f"moving duration: uninterrupted {whole['duration_ms'] / 1000:.1f} s, resumed "
          f"{resumed['duration_ms'] / 1000:.1f} s ({(resumed['duration_ms'] - whole['duration_ms']) / 1000:+.1f} s)")
    print(f"pause: uninterrupted {whole['pause_ms']} ms, resumed {resumed['pause_ms']} ms; "
          f"same ride row: {resumed['local_id']}; integrity after the last resume: {check}")
    print(f"stored positions: {resumed['points_stored']} (uninterrupted {whole['points_stored']}); "
          f"the fix of the one before again, or older: {twice}; distances going back: {back}")
    print("samples stored (heart rate, cadence, speed): uninterrupted {}, resumed {}".format(
        ", ".join(map(str, whole_samples)), ", ".join(map(str, resumed_samples))))
    # The sensors' figures over the whole ride: averages within 1, maxima equal.
    failed = ["a position stored twice"] if twice else []
    if back:
        failed.append("a distance going back")
    for name, tolerance in (("avg_heart_rate", 1), ("max_heart_rate", 0), ("avg_cadence", 1), ("max_cadence", 0)):
        w, r = whole[name], resumed[name]
        ok = abs(r - w) <= tolerance
        print(f"{name}: uninterrupted {w}, resumed {r} ({'ok' if ok else 'OFF'})")
        if not ok:
            failed.append(name)
    if failed:
        sys.exit("resumed ride differs in " + ", ".join(failed))


if __name__ == "__main__":
    main()
