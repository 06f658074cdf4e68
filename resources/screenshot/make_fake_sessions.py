#!/usr/bin/env python3
"""Writes FakeSessions.txt: the 34 demo rides of the screenshot mode, one ride-detail answer
({"runSessions": ride}) per line, in the web service's format (numbers and flags as strings,
position traces as base64 of big-endian 38-byte records). Synthetic loops; rerun to regenerate."""
import base64, json, math, struct

PLACES = [(48.3069, 14.2858), (47.8095, 13.0550), (47.0707, 15.4395), (48.2082, 16.3738), (47.2692, 11.4041)]


def trace(lat0, lon0, n, total_m, start_ms, speed):
    recs, up, down, prev_alt = [], 0.0, 0.0, None
    r = total_m / (2 * math.pi) / 111320.0
    for i in range(n):
        a = 2 * math.pi * i / n
        lat = lat0 + r * math.sin(a) * 0.8
        lon = lon0 + r * (1 - math.cos(a)) / math.cos(math.radians(lat0))
        alt = 320 + 60 * math.sin(3 * a) + 15 * math.sin(11 * a)
        if prev_alt is not None:
            d = alt - prev_alt
            up, down = (up + d, down) if d > 0 else (up, down - d)
        prev_alt = alt
        dist = total_m * i / (n - 1)
        dur = int(dist / speed * 1000)
        v = speed * (0.85 + 0.3 * (0.5 + 0.5 * math.sin(7 * a)))
        recs.append(struct.pack('>qfffBBfiihh', start_ms + dur, lon, lat, alt, 8, 5, v * 3.6, dur, int(dist),
                                int(round(up)), int(round(down))))
    block = struct.pack('>i', n) + b''.join(recs)
    text = base64.b64encode(block).decode()
    lines = '\n'.join(text[i:i + 76] for i in range(0, len(text), 76))
    if len(text) % 76 == 0:
        lines += '\n'
    return lines, up, down


def heart_rate(n, total_m, start_ms, speed):
    recs = []
    for i in range(n):
        dist = total_m * i / (n - 1)
        dur = int(dist / speed * 1000)
        recs.append(struct.pack('>qBBii', start_ms + dur, 120 + (i * 7) % 45, 95, dur, int(round(dist))))
    text = base64.b64encode(struct.pack('>i', n) + b''.join(recs)).decode()
    return '\n'.join(text[i:i + 76] for i in range(0, len(text), 76))


def ride(k):
    lat0, lon0 = PLACES[k % len(PLACES)]
    total = 16700 + (k * 10037) % 325300 if k else 25400.0
    speed = 6.0 + (k % 7) * 0.5
    n = 300 + (k * 37) % 400
    start = 1_380_000_000_000 + k * 86_400_000
    text, up, down = trace(lat0, lon0, n, total, start, speed)
    duration = int(total / speed * 1000)
    notes = '12570, use_qv' if k == 0 else ('30000, use_overview' if k == 7 else '')
    info = {"feelingId": str(1 + k % 5), "surfaceId": str(1 + k % 4), "weatherId": str(1 + k % 3), "notes": notes}
    if k in (3, 12):
        info["temperature"] = str(14 + k)
    s = lambda v: str(v)
    return {"runSessions": {
        "id": s(81905 + k * 131), "startTime": s(start), "endTime": s(start + duration + 60000),
        "updatedAt": s(start + duration + 3600000), "duration": s(duration), "pause": s(60000),
        "distance": s(int(total)), "calories": s(int(total / 1000 * 28)), "sportTypeId": "4" if k == 5 else "3",
        "elevationGain": s(int(up)), "elevationLoss": s(int(down)), "manual": "false", "edited": "false",
        "additionalInfoData": info,
        "gpsData": {"count": s(n), "trace": text, "version": "1", "latitude": s(lat0), "longitude": s(lon0)},
        "speedData": {"avg": "%.2f" % (speed * 3.6), "max": "%.2f" % (speed * 3.6 * 1.4)},
        **({"heartRateData": {"count": s(n // 2), "trace": heart_rate(n // 2, total, start, speed), "version": "1",
                              "avg": "138", "max": "164"}} if k == 0 else {}),
        "gpsTraceAvailable": "true", "heartRateAvailable": "true" if k == 0 else "false", "altitudeTraceAvailable": "true",
        "cadenceTraceAvailable": "false", "speedTraceAvailable": "false", "stepTraceAvailable": "false",
        "extData": None, "gradientData": None}}


if __name__ == '__main__':
    with open('FakeSessions.txt', 'w') as f:
        for k in range(34):
            f.write(json.dumps(ride(k), separators=(',', ':')) + '\n')
