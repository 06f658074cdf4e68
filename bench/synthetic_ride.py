#!/usr/bin/env python3
"""Writes a synthetic ride as GPX 1.1 at 1 Hz with heart rate and cadence: synthetic_ride.py HOURS OUT.gpx [SEED]
A loop with rolling hills, speed changes, GPS noise and a few stops; deterministic for a seed
(the same points as the ride generator the measurements of the replay were first made with)."""
import math, random, sys, datetime
hours, out = float(sys.argv[1]), sys.argv[2]
rnd = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
n = int(hours * 3600)
lat, lon, heading = 47.0, 11.0, 0.0
t0 = datetime.datetime(2026, 6, 1, 6, 0, 0, tzinfo=datetime.timezone.utc)
R = 6371008.8
with open(out, 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="mkride" xmlns="http://www.topografix.com/GPX/1/1" '
            'xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">\n<trk><name>synthetic</name><trkseg>\n')
    stop = 0
    for i in range(n):
        if stop == 0 and rnd.random() < 1 / 1800:
            stop = rnd.randint(20, 120)
        speed = 0.0 if stop > 0 else 7.5 + 2.5 * math.sin(i / 600.0) + rnd.gauss(0, 0.3)
        stop = max(0, stop - 1)
        heading += rnd.gauss(0, 0.02) + 0.0009
        d = speed
        lat += math.degrees(d * math.cos(heading) / R)
        lon += math.degrees(d * math.sin(heading) / (R * math.cos(math.radians(lat))))
        ele = 600 + 120 * math.sin(i / 1500.0) + 25 * math.sin(i / 97.0)
        nl, no = lat + rnd.gauss(0, 1.5e-5), lon + rnd.gauss(0, 1.5e-5)
        hr = int(120 + 30 * math.sin(i / 1500.0) + rnd.gauss(0, 2)) if speed > 0 else 100
        cad = int(85 + rnd.gauss(0, 4)) if speed > 0 else 0
        ts = (t0 + datetime.timedelta(seconds=i)).strftime('%Y-%m-%dT%H:%M:%SZ')
        f.write('<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%s</time><extensions><gpxtpx:TrackPointExtension>'
                '<gpxtpx:hr>%d</gpxtpx:hr><gpxtpx:cad>%d</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>\n'
                % (nl, no, ele + rnd.gauss(0, 1.5), ts, hr, cad))
    f.write('</trkseg></trk>\n</gpx>\n')
