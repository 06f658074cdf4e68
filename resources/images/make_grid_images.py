#!/usr/bin/env python3
"""Writes the live-value grid's pictures (SVG) into this folder: the grid's background and
chrome, the picker tiles, one picker icon per catalogue name (values_NAME.svg, 32 pt) and the
cells' small icons (icon_NAME.svg, 20 pt) from the same drawings, and the music buttons.
Run it after changing a drawing; the SVGs are committed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INK = "#eadfd7"      # light strokes on the dark grid
ACCENT = "#e0533b"   # the grid's red
PANEL_TOP, PANEL_BOTTOM = "#342c28", "#231d1a"
GROUND = "#14100e"


def write(name, width, height, body, view=None):
    view = view or f"0 0 {width} {height}"
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{view}">\n'
           f"{body}\n</svg>\n")
    with open(os.path.join(HERE, name + ".svg"), "w") as f:
        f.write(svg)


def stroke(d, color=INK, width=2, extra=""):
    return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round" {extra}/>')


def fill(d, color=ACCENT, extra=""):
    return f'<path d="{d}" fill="{color}" {extra}/>'


# ---- icons, drawn on a 24 x 24 grid ----
SPEEDO = stroke("M4 17 A8.5 8.5 0 1 1 20 17")
STOPWATCH = stroke("M12 13 m-8 0 a8 8 0 1 0 16 0 a8 8 0 1 0 -16 0") + stroke("M10 2.5 H14 M12 2.5 V5")
MOUNTAIN = fill("M2 21 L9 9 L13 15 L16 11 L22 21 Z", INK)
ICONS = {
    "duration": stroke("M6 3 H18 M6 21 H18") + stroke("M7.5 3 C7.5 9 12 10 12 12 C12 14 7.5 15 7.5 21") +
                stroke("M16.5 3 C16.5 9 12 10 12 12 C12 14 16.5 15 16.5 21") + fill("M9 20 C9 17 12 15.5 12 15.5 C12 15.5 15 17 15 20 Z"),
    "distance": stroke("M6 21.5 V3") + stroke("M3 21.5 H10") + fill("M7 3.5 H18 L15.5 7.25 L18 11 H7 Z"),
    "speed": SPEEDO + stroke("M12 15 L17 9", ACCENT, 2.5) + fill("M12 15 m-2 0 a2 2 0 1 0 4 0 a2 2 0 1 0 -4 0", INK),
    "avgSpeed": SPEEDO + stroke("M12 15 L12 7.5", ACCENT, 2.5) + stroke("M6 21 H18"),
    "maxSpeed": SPEEDO + stroke("M12 15 L19.5 13", ACCENT, 2.5) + fill("M17 2 L21 6.5 H13 Z"),
    "pace": STOPWATCH + stroke("M12 13 L15.5 9.5", ACCENT, 2.5),
    "avgPace": STOPWATCH + stroke("M8 13 H16", ACCENT, 2.5),
    "heartrate": fill("M12 21 C4 15 2.5 11 3.5 7.5 C4.7 4 9.5 3.5 12 7 C14.5 3.5 19.3 4 20.5 7.5 C21.5 11 20 15 12 21 Z") +
                 stroke("M4 12.5 H8.5 L10.5 9.5 L13 15.5 L14.5 12.5 H20", INK, 1.6),
    "cadence": stroke("M10 15 m-5.5 0 a5.5 5.5 0 1 0 11 0 a5.5 5.5 0 1 0 -11 0") + stroke("M10 15 L17 6", ACCENT, 2.5) +
               stroke("M14.5 5 H20.5", INK, 3),
    "multipleSensors": fill("M7 15 m-3.5 0 a3.5 3.5 0 1 0 7 0 a3.5 3.5 0 1 0 -7 0") +
                       stroke("M12.5 10.5 A6 6 0 0 1 12.5 19.5") + stroke("M16 7 A11 11 0 0 1 16 23"),
    "calories": fill("M12 21.5 C7.5 21.5 5.5 18 5.5 15 C5.5 11 9.5 8.5 9 3 C12.5 5.5 13.5 8.5 13.5 10.5 "
                     "C14.5 9.5 15 8.5 15 7 C17.5 9.5 18.5 12.5 18.5 15 C18.5 18.5 16 21.5 12 21.5 Z") +
                fill("M12 21 C10 21 9.5 19.5 9.5 18.5 C9.5 16.5 11.5 15.5 12 13.5 C13.5 15 14.5 16.5 14.5 18.5 C14.5 20 13.5 21 12 21 Z", INK),
    "elevationUp": MOUNTAIN + stroke("M19 9 V2.5 M16.5 5 L19 2.5 L21.5 5", ACCENT, 2.2),
    "elevationDown": MOUNTAIN + stroke("M19 2.5 V9 M16.5 6.5 L19 9 L21.5 6.5", ACCENT, 2.2),
    "altitude": fill("M2 21 L10 7 L14 13 L17 10 L22 21 Z", INK) + stroke("M10 7 V2", INK, 1.6) + fill("M10.5 2 L15 3.5 L10.5 5 Z"),
    "grade": fill("M3 20 H21 V7 Z", ACCENT, 'fill-opacity="0.35"') + stroke("M3 20 H21 V7 Z") +
             stroke("M14 20 A6 6 0 0 0 14.6 17.3", ACCENT, 1.8),
    "climbRate": stroke("M3 21 H21", INK, 1.6) + stroke("M4 18 L19 6", ACCENT, 2.5) + stroke("M13 5.5 H19.5 V12", ACCENT, 2.5),
    "clock": stroke("M12 12 m-9 0 a9 9 0 1 0 18 0 a9 9 0 1 0 -18 0") + stroke("M12 6.5 V12 L16 14.5", ACCENT, 2.2),
    "time": stroke("M12 12 m-9 0 a9 9 0 1 0 18 0 a9 9 0 1 0 -18 0") + stroke("M12 7 V12 L15 15") +
            stroke("M12 12 L8 17.5", ACCENT, 1.4),
    "ipod": stroke("M9 18 V5 L19 3 V16") + fill("M7 18 m-3 0 a3 3 0 1 0 6 0 a3 3 0 1 0 -6 0", INK) +
            fill("M17 16 m-3 0 a3 3 0 1 0 6 0 a3 3 0 1 0 -6 0", INK),
    "route": stroke("M5.5 18.5 C5.5 11 18.5 15 18.5 7.5", INK, 2, 'stroke-dasharray="2.5 3"') +
             fill("M5.5 18.5 m-2.5 0 a2.5 2.5 0 1 0 5 0 a2.5 2.5 0 1 0 -5 0") +
             fill("M18.5 10 C16 7 15.5 5.5 15.5 4.5 C15.5 2.8 16.8 1.5 18.5 1.5 C20.2 1.5 21.5 2.8 21.5 4.5 C21.5 5.5 21 7 18.5 10 Z"),
}

# The cells' own icons: the kinds that show one number, and the clock.
CELL_ICONS = ["distance", "speed", "avgSpeed", "maxSpeed", "pace", "avgPace", "heartrate", "cadence", "calories",
              "elevationUp", "elevationDown", "altitude", "grade", "climbRate", "clock"]
for name, body in ICONS.items():
    write("values_" + name, 32, 32, body, "0 0 24 24")
    if name in CELL_ICONS:
        write("icon_" + name, 20, 20, body, "0 0 24 24")

# ---- music buttons (20 pt, white) ----
write("previous", 20, 20, fill("M4 4 H7 V16 H4 Z", INK) + fill("M17 4 V16 L8 10 Z", INK))
write("pause", 20, 20, fill("M5 4 H8.5 V16 H5 Z", INK) + fill("M11.5 4 H15 V16 H11.5 Z", INK))
write("skip", 20, 20, fill("M16 4 H13 V16 H16 Z", INK) + fill("M3 4 V16 L12 10 Z", INK))

# ---- grid chrome ----
GRADIENT = (f'<defs><linearGradient id="panel" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{PANEL_TOP}"/><stop offset="1" stop-color="{PANEL_BOTTOM}"/>'
            f'</linearGradient></defs>')


def panel(x, y, w, h, corners):
    """A cell's panel (inset 2 pt in its slot) with rounded outer corners (codes 1-4)."""
    r = {c: 10 for c in corners}
    x0, y0, x1, y1 = x + 2, y + 2, x + w - 2, y + h - 2
    tl, tr, br, bl = r.get(1, 0), r.get(2, 0), r.get(3, 0), r.get(4, 0)
    d = (f"M{x0 + tl} {y0} H{x1 - tr} " + (f"A{tr} {tr} 0 0 1 {x1} {y0 + tr} " if tr else "") +
         f"V{y1 - br} " + (f"A{br} {br} 0 0 1 {x1 - br} {y1} " if br else "") +
         f"H{x0 + bl} " + (f"A{bl} {bl} 0 0 1 {x0} {y1 - bl} " if bl else "") +
         f"V{y0 + tl} " + (f"A{tl} {tl} 0 0 1 {x0 + tl} {y0} " if tl else "") + "Z")
    return (f'<path d="{d}" fill="url(#panel)" stroke="#4a3e38" stroke-width="1"/>'
            f'<path d="M{x0 + max(tl, 4)} {y0 + 1} H{x1 - max(tr, 4)}" stroke="#56483f" stroke-width="1"/>')


def notch(cx, cy):
    return f'<circle cx="{cx}" cy="{cy}" r="13" fill="{GROUND}"/>'


cells = []
for row in range(3):
    for col in range(2):
        corners = {(0, 0): [1], (1, 0): [2], (1, 2): [3], (0, 2): [4]}.get((col, row), [])
        cells.append(panel(4 + 156 * col, 4 + 62 * row, 156, 62, corners))
write("datagrid_background", 320, 208,
      GRADIENT + f'<rect width="320" height="208" fill="{GROUND}"/>' + "".join(cells) + notch(160, 128) +
      notch(160, 190) + '<rect y="198" width="320" height="10" fill="#000" fill-opacity="0.35"/>')
write("datagrid_2values_background", 320, 82,
      GRADIENT + f'<rect width="320" height="82" fill="{GROUND}"/>' + panel(4, 2, 156, 62, [4]) +
      panel(160, 2, 156, 62, [3]) + notch(160, 64))

write("arrows_up", 24, 14, stroke("M4 8 L12 2.5 L20 8", INK, 2.2) + stroke("M7 12 L12 8.5 L17 12", INK, 1.8))
write("arrows_down", 24, 14, stroke("M4 6 L12 11.5 L20 6", ACCENT, 2.2) + stroke("M7 2 L12 5.5 L17 2", ACCENT, 1.8))
write("handle", 40, 6, '<rect x="1" y="1" width="38" height="4" rx="2" fill="#8d7467"/>')

cog = []
import math
for k in range(8):
    a = k * math.pi / 4
    cog.append(f'<rect x="-1.9" y="-10.5" width="3.8" height="5" rx="1" transform="rotate({math.degrees(a):.1f})" '
               f'fill="{INK}"/>')
write("gears-white", 22, 22,
      '<g transform="translate(11 11)">' + "".join(cog) +
      f'<circle r="7" fill="{INK}"/><circle r="3" fill="{GROUND}"/></g>')
write("gears_overlay_selected", 44, 44, f'<circle cx="22" cy="22" r="14" fill="{ACCENT}" fill-opacity="0.55"/>')

TILE = "M6 1 H50 A5 5 0 0 1 55 6 V44 A5 5 0 0 1 50 49 H6 A5 5 0 0 1 1 44 V6 A5 5 0 0 1 6 1 Z"
write("values_item", 56, 50, f'<path d="{TILE}" fill="#2a2320" stroke="#5b4c44" stroke-width="1.5"/>')
write("values_active", 56, 50, f'<path d="{TILE}" fill="#5a1a12" stroke="{ACCENT}" stroke-width="2"/>')
