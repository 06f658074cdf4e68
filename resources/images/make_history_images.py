#!/usr/bin/env python3
"""Writes the pictures of the history list and the ride detail screen (SVG) into this folder:
the month arrow, header captions, ride-row icons, the surface, feeling and weather strips, the
detail rows' icons, the map controls, the coloured-trace chooser and the chart rows. The icon
drawings are the live-value grid's (make_grid_images.py). Run it after changing a drawing; the
SVGs are committed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
# The grid's drawings, without running its writer.
_src = open(os.path.join(HERE, "make_grid_images.py")).read()
_ns = {"__file__": os.path.join(HERE, "make_grid_images.py")}
exec(_src[:_src.index("CELL_ICONS")], _ns)
ICONS, INK, ACCENT, stroke, fill = _ns["ICONS"], _ns["INK"], _ns["ACCENT"], _ns["stroke"], _ns["fill"]
CAPTION = "#8d7467"   # the header captions' brown
DARK = "#3c3c3c"


def write(name, width, height, body, view="0 0 24 24"):
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{view}">\n'
           f"{body}\n</svg>\n")
    with open(os.path.join(HERE, name + ".svg"), "w") as f:
        f.write(svg)


def recolor(body, ink):
    return body.replace(INK, ink)


def circle(cx, cy, r):
    return f"M{cx} {cy} m-{r} 0 a{r} {r} 0 1 0 {2*r} 0 a{r} {r} 0 1 0 -{2*r} 0"


SESSIONS = stroke("M4 5 H20 M4 12 H20 M4 19 H20")
PIN = fill("M12 22 C7 15 5 12 5 9 A7 7 0 0 1 19 9 C19 12 17 15 12 22 Z", INK) + fill(circle(12, 9, 2.6), "#14100e")
LIVE = fill(circle(12, 12, 3), ACCENT) + stroke("M6.5 6.5 A8 8 0 0 0 6.5 17.5 M17.5 6.5 A8 8 0 0 1 17.5 17.5")
CAMERA = stroke("M3 8 H7 L9 5 H15 L17 8 H21 V19 H3 Z") + stroke(circle(12, 13, 3.5), ACCENT)
SYNC = stroke("M5 12 A7 7 0 0 1 17.5 7.5", ACCENT, 2.2) + fill("M19.5 3.5 V10 H13 Z", ACCENT) + \
    stroke("M19 12 A7 7 0 0 1 6.5 16.5", ACCENT, 2.2) + fill("M4.5 20.5 V14 H11 Z", ACCENT)
PAUSE = stroke(circle(12, 12, 9)) + fill("M9 7.5 H11 V16.5 H9 Z M13 7.5 H15 V16.5 H13 Z", ACCENT)

# ---- the history list ----
write("history_expand_down", 16, 16, stroke("M5 9 L12 16 L19 9", DARK, 3))
for name, body in {"sessions": SESSIONS, "duration": ICONS["duration"], "elevation": ICONS["elevationUp"],
                   "distance": ICONS["distance"]}.items():
    write("icn_dark_" + name, 12, 12, recolor(body, CAPTION))
for name, body in {"sync": SYNC, "gps": PIN, "heartrate": ICONS["heartrate"], "cadence": ICONS["cadence"],
                   "speed": ICONS["speed"], "geotag": CAMERA, "livetracking": LIVE, "route": ICONS["route"]}.items():
    write("history_icon_" + name, 16, 16, body)

# ---- surface, feeling and weather: three glyphs side by side in one 50 x 38 strip ----
def strip(slot, glyph, color):
    x = 1 + slot * 16.5
    return f'<g transform="translate({x} 10) scale(0.66)" fill="none" stroke="{color}" stroke-width="2.4" ' \
           f'stroke-linecap="round" stroke-linejoin="round">{glyph}</g>'

SURFACES = ["M2 18 H22",                                   # asphalt: smooth
            "M2 18 H22 M5 14 H9 M14 14 H18",               # road with marks
            "M2 18 L6 15 L10 18 L14 15 L18 18 L22 15",     # gravel
            "M2 19 L7 12 L11 16 L16 9 L22 19",             # trail
            "M3 18 C6 12 9 12 12 18 C15 12 18 12 21 18"]   # mixed
FEELINGS = ["M7 15 C9 19 15 19 17 15 M8 9 V10 M16 9 V10",  # great
            "M8 15 C10 17 14 17 16 15 M8 9 V10 M16 9 V10",
            "M8 16 H16 M8 9 V10 M16 9 V10",
            "M8 17 C10 15 14 15 16 17 M8 9 V10 M16 9 V10",
            "M7 18 C9 14 15 14 17 18 M7 8 L9 10 M17 8 L15 10"]  # bad
FACE = "M12 12 m-10 0 a10 10 0 1 0 20 0 a10 10 0 1 0 -20 0 "
WEATHERS = ["M12 12 m-5 0 a5 5 0 1 0 10 0 a5 5 0 1 0 -10 0 M12 2 V4 M12 20 V22 M2 12 H4 M20 12 H22",   # sun
            "M8 9 m-4 0 a4 4 0 1 0 8 0 a4 4 0 1 0 -8 0 M6 19 H18 A4 4 0 0 0 16 12 A5 5 0 0 0 7 14 A3 3 0 0 0 6 19",
            "M6 16 H18 A4 4 0 0 0 16 9 A5 5 0 0 0 7 11 A3 3 0 0 0 6 16",                                  # cloud
            "M6 13 H18 A4 4 0 0 0 16 6 A5 5 0 0 0 7 8 A3 3 0 0 0 6 13 M8 16 L7 19 M12 16 L11 19 M16 16 L15 19",
            "M6 12 H18 A4 4 0 0 0 16 5 A5 5 0 0 0 7 7 A3 3 0 0 0 6 12 M9 15 V19 M15 15 V19 M12 17 V21"]
NOTSET = "M7 12 H17"
ORANGE = "#f7a43a"
for kind, slot, glyphs, prefix in (("surface", 0, SURFACES, ""), ("feeling", 1, FEELINGS, FACE), ("weather", 2, WEATHERS, "")):
    for i, g in enumerate(glyphs):
        write(f"{kind}_{i}", 50, 38, strip(slot, f'<path d="{prefix}{g}"/>', ORANGE), view="0 0 50 38")
    write(f"{kind}_notset", 50, 38, strip(slot, f'<path d="{prefix if kind == "feeling" else ""}{NOTSET}"/>', "#6f625a"),
          view="0 0 50 38")

# ---- the detail rows and header ----
rows = {"routes": ICONS["route"], "speed": ICONS["avgSpeed"], "elevation": ICONS["elevationUp"],
        "calories": ICONS["calories"], "elevation_down": ICONS["elevationDown"], "pace": ICONS["avgPace"],
        "speed_max": ICONS["maxSpeed"], "pause": PAUSE, "geotags": CAMERA, "livetracking": LIVE}
for name, body in rows.items():
    write("history_detail_" + name, 20, 20, body)
for name in ("cadence", "heartrate", "speed"):
    write(f"dataGrid_{name}Icon", 20, 20, ICONS[name])
PAPER = '<rect x="4" y="4" width="92" height="92" rx="10" fill="#2b1f18" stroke="#8d7467" stroke-width="2"/>'
write("history_detail_manual", 100, 100, PAPER +
      '<g transform="translate(26 22) scale(2)">' + stroke("M3 21 L4 16 L16 4 L20 8 L8 20 Z M14 6 L18 10") + "</g>",
      view="0 0 100 100")
write("history_detail_nogps", 100, 100, PAPER +
      '<g transform="translate(26 22) scale(2)">' + PIN + stroke("M3 3 L21 21", ACCENT, 2.5) + "</g>", view="0 0 100 100")
write("map_fullscreen", 21, 21, stroke("M4 9 V4 H9 M15 4 H20 V9 M20 15 V20 H15 M9 20 H4 V15"))
write("map_exit_fullscreen", 21, 21, stroke("M9 4 V9 H4 M20 9 H15 V4 M15 20 V15 H20 M4 15 H9 V20"))
write("map_zoomtofit_all", 24, 24, stroke("M4 9 V4 H9 M15 4 H20 V9 M20 15 V20 H15 M9 20 H4 V15") +
      stroke("M8 16 C9 10 14 14 16 8", ACCENT, 2.2))
write("pagecurl", 40, 40, fill("M40 0 V40 H0 C18 36 34 20 40 0 Z", "#e8e2da") +
      fill("M40 0 C34 20 18 36 0 40 C14 30 26 18 40 0 Z", "#a79a90"), view="0 0 40 40")
write("map_start", 20, 20, fill(circle(10, 10, 8), "#22b14c") + stroke(circle(10, 10, 8), "#ffffff", 2) +
      fill("M8 6 L14 10 L8 14 Z", "#ffffff"), view="0 0 20 20")
write("map_finish", 20, 20, fill(circle(10, 10, 8), "#e0533b") + stroke(circle(10, 10, 8), "#ffffff", 2) +
      fill("M6.5 6.5 H13.5 V13.5 H6.5 Z", "#ffffff"), view="0 0 20 20")

# ---- the coloured-trace chooser and legend ----
trace = {"noTrace": stroke("M4 18 C8 6 14 20 20 6") + stroke("M4 4 L20 20", ACCENT, 2.2),
         "speedIcon": ICONS["speed"], "paceIcon": ICONS["pace"], "altitudeIcon": ICONS["altitude"],
         "elevationUpIcon": ICONS["elevationUp"], "grade": ICONS["grade"], "heartrateIcon": ICONS["heartrate"],
         "cadenceIcon": ICONS["cadence"]}
for name, body in trace.items():
    write("coloredTrace_" + name, 24, 24, body)

# ---- chart rows ----
write("chart_elevation", 36, 36, '<rect x="1" y="1" width="34" height="34" rx="5" fill="#2b1f18"/>' +
      '<g transform="translate(6 6)">' + fill("M0 20 L6 9 L10 14 L15 5 L24 20 Z", ORANGE) + "</g>", view="0 0 36 36")
write("chart_splittable", 36, 36, '<rect x="1" y="1" width="34" height="34" rx="5" fill="#2b1f18"/>' +
      '<g transform="translate(6 6)">' + stroke("M2 4 H22 M2 10 H22 M2 16 H22 M2 22 H22 M9 2 V24", INK, 1.6) + "</g>",
      view="0 0 36 36")
