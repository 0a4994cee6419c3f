#!/usr/bin/env python3
"""Regenerates Sentrova's artwork: the skin bitmaps, button and link icons, the splash
picture and the program icon, plus res/skin.rc and the preview docs/art-preview.png.

    python3 tools/art/make_art.py            # rebuild everything
    python3 tools/art/make_art.py --check    # rebuild into a temporary folder and compare

Needs only Python 3 and ImageMagick's `convert` (for text). The output is deterministic:
the same tools give byte-identical files, and the generated files are committed, so a
build of the program needs no image tools at all.

Palette (change the constants below and rerun):
    NAVY_HI .. NAVY_LO   window chrome: title bar, frame, footer, navigation headers
    TEAL, TEAL_SOFT      accent line, banner gradients, logo
    BODY                 light window body between the chrome
    COLUMN               left navigation column; equals the colour the program paints the
                         category list and link panels with, so they merge seamlessly
    CARD                 right-hand panel card
    EDGE                 hairlines around column, card and boxes
    INK, MUTED           dark and grey text drawn into the pictures

Rules the pictures must keep (the program relies on them):
    * Window pictures (130, 138, 164, 175) are 609 x 408. In their top 20 and bottom 60 rows
      the pixels outside the rounded window outline are black and every other pixel has at
      least one channel above 50: the program cuts each near-black pixel of those rows out
      of the window. `finish_window` enforces and checks this.
    * Child controls paint the part of a window picture under them at their position plus
      the 3-pixel dialog frame: navigation client (x, y) is picture (x + 3, y + 3); the
      right-hand panels' client (x, y) is picture (x + 193, y + 63).
    * Transparent colours: 132/133 pure white; 134 every channel >= 247; icons pure black.
      The drawing code keeps those colours out of the visible parts.
    * 138, 164 and 175 are 130 with their panel's own content inside 193,63..583,383; the
      buttons on those panels paint from 130, so the area under them stays plain.

To change a picture, edit its draw_* function, rerun, and look at docs/art-preview.png.
"""

import math
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raster import (Canvas, arc, arrow_head, circle, clamp, mix, poly, polyline,  # noqa: E402
                    read_bmp, rect, rgb8, ring, rrect, seg, write_bmp, write_ico,
                    Shape)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# ---------------------------------------------------------------- palette

NAVY_HI = (40, 96, 162)
NAVY = (22, 60, 114)
NAVY_LO = (13, 40, 84)
TEAL = (0, 150, 178)
TEAL_SOFT = (92, 196, 216)
BODY = (231, 238, 245)
COLUMN = (244, 254, 255)
CARD = (251, 253, 255)
EDGE = (178, 200, 219)
INK = (44, 62, 82)
MUTED = (96, 114, 134)
WHITE_TEXT = (250, 252, 255)
LINK_BG = COLUMN                 # what link icons are pasted on
BUTTON_FACE = (228, 230, 234)    # typical system button face, for page button icons

SANS = "DejaVu-Sans"
SANS_BOLD = "DejaVu-Sans-Bold"
# Arial-metric font for previewing the texts the program draws itself.
ARIAL = "Liberation-Sans"
ARIAL_BOLD = "Liberation-Sans-Bold"

# ---------------------------------------------------------------- geometry

W, H = 609, 408
FRAME = 3                         # SM_CXDLGFRAME / SM_CYDLGFRAME
PANEL = (193, 63, 583, 383)       # right-hand panels, picture coordinates
COLUMN_RECT = (11, 63, 181, 383)  # left navigation column
FOOTER_TOP = 383
CARD_BOTTOM = 391                 # the card's rounded foot reaches into the footer
TITLE_BOTTOM = 56
OUTLINE_RADIUS = 11


def nav(x, y):
    """Navigation panel client position -> picture position."""
    return x + FRAME, y + FRAME


# ---------------------------------------------------------------- icon drawing
# Each draws into canvas `cv` in a square of side s at (ox, oy); coordinates are in
# units of that square, so one drawing serves every size.

class Unit:
    def __init__(self, ox, oy, s):
        self.ox, self.oy, self.s = ox, oy, s

    def p(self, u, v):
        return self.ox + u * self.s, self.oy + v * self.s

    def l(self, v):
        return v * self.s

    def vgrad(self, c0, c1, v0=0.0, v1=1.0):
        oy, s = self.oy, self.s
        return lambda x, y: mix(c0, c1, clamp(((y - oy) / s - v0) / (v1 - v0)))


def shield_shape(u, side=0.14):
    r = 1.0 - side
    pts = [u.p(side, 0.11), u.p(0.5, 0.04), u.p(r, 0.11), u.p(r, 0.48)]
    for i in range(1, 9):
        t = i / 9.0
        # quadratic curve from the right side down to the point
        a, c, b = (r, 0.48), (r - 0.02, 0.80), (0.5, 0.97)
        pts.append(u.p((1 - t) ** 2 * a[0] + 2 * t * (1 - t) * c[0] + t * t * b[0],
                       (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * c[1] + t * t * b[1]))
    pts.append(u.p(0.5, 0.97))
    right = pts[3:]
    left = [(2 * u.ox + u.s - x, y) for x, y in reversed(right[:-1])]
    return poly(pts + left)


def draw_logo(cv, ox, oy, s, rim=(226, 244, 250)):
    u = Unit(ox, oy, s)
    small = s < 24
    shield = shield_shape(u, 0.07 if small else 0.14)
    cv.fill(shield, u.vgrad((44, 196, 212), (24, 84, 170), 0.05, 0.95))
    gloss = shield & circle(*u.p(0.22, 0.02), u.l(0.62))
    cv.fill(gloss, (255, 255, 255), 0.16)
    if small:
        # pixel-sized strokes: a thin rim and a bold glass that stay sharp at 16 pixels
        cv.fill(shield.outline(1.0), (20, 70, 150), 0.9)
        cv.fill(ring(ox + 7.0, oy + 6.9, 3.1, 1.7), (252, 254, 255))
        cv.fill(seg(ox + 9.4, oy + 9.3, ox + 11.2, oy + 11.2, 2.2), (252, 254, 255))
        return
    cv.fill(shield.outline(max(1.0, u.l(0.055))), rim, 0.95)
    cv.fill(ring(*u.p(0.46, 0.43), u.l(0.17), max(1.2, u.l(0.075))), (250, 252, 255))
    cv.fill(seg(*u.p(0.585, 0.565), *u.p(0.70, 0.70), max(1.6, u.l(0.11))), (250, 252, 255))


def draw_play(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    disc = circle(*u.p(0.5, 0.5), u.l(0.46))
    cv.fill(disc, u.vgrad((112, 212, 112), (28, 146, 64)))
    cv.fill(disc.outline(max(1.0, u.l(0.05))), (22, 112, 48))
    cv.fill(poly([u.p(0.40, 0.28), u.p(0.40, 0.72), u.p(0.75, 0.50)]), (250, 255, 250))


def draw_details(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    page = rrect(*u.p(0.14, 0.06), *u.p(0.74, 0.88), u.l(0.07))
    cv.fill(page, (250, 252, 255))
    cv.fill(page.outline(max(1.0, u.l(0.06))), (58, 98, 160))
    for v in (0.27, 0.41, 0.55):
        cv.fill(seg(*u.p(0.27, v), *u.p(0.61, v), max(1.0, u.l(0.06))), (96, 136, 196))
    lens = circle(*u.p(0.66, 0.66), u.l(0.17))
    cv.fill(lens, (206, 232, 250), 0.9)
    cv.fill(ring(*u.p(0.66, 0.66), u.l(0.17), max(1.2, u.l(0.08))), (30, 70, 140))
    cv.fill(seg(*u.p(0.78, 0.78), *u.p(0.92, 0.92), max(1.6, u.l(0.12))), (30, 70, 140))


def circ_arrow(cv, u, cx, cy, r, w, a0, a1, color, head_at_end=True):
    """A stroked arc from a0 to a1 (clockwise, degrees) with an arrow head at one end."""
    cv.fill(arc(*u.p(cx, cy), u.l(r), u.l(w), a0, a1), color)
    a = math.radians(a1 if head_at_end else a0)
    px, py = u.p(cx + r * math.cos(a), cy + r * math.sin(a))
    # travel direction: clockwise at the end, anticlockwise at the start
    tx, ty = (-math.sin(a), math.cos(a)) if head_at_end else (math.sin(a), -math.cos(a))
    length = u.l(w * 1.9)
    tip = (px + tx * length * 0.75, py + ty * length * 0.75)
    cv.fill(arrow_head(tip[0], tip[1], math.degrees(math.atan2(ty, tx)), length, u.l(w * 2.7)),
            color)


def draw_refresh(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    circ_arrow(cv, u, 0.5, 0.53, 0.32, 0.14, -70, 215, (36, 112, 204))


def draw_restore(cv, ox, oy, s, clock=True):
    u = Unit(ox, oy, s)
    col = (226, 128, 22)
    circ_arrow(cv, u, 0.52, 0.52, 0.34, 0.12, -35, 235, col, head_at_end=False)
    if clock:
        cv.fill(seg(*u.p(0.52, 0.52), *u.p(0.52, 0.33), max(1.0, u.l(0.08))), (60, 80, 110))
        cv.fill(seg(*u.p(0.52, 0.52), *u.p(0.66, 0.60), max(1.0, u.l(0.08))), (60, 80, 110))


def draw_backup(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    box = rrect(*u.p(0.08, 0.50), *u.p(0.92, 0.92), u.l(0.09))
    cv.fill(box, u.vgrad((86, 148, 214), (30, 82, 162), 0.5, 0.92))
    cv.fill(box.outline(max(1.0, u.l(0.05))), (22, 62, 130))
    cv.fill(seg(*u.p(0.26, 0.74), *u.p(0.74, 0.74), max(1.0, u.l(0.07))), (210, 230, 250))
    green = (48, 168, 72)
    cv.fill(seg(*u.p(0.5, 0.06), *u.p(0.5, 0.34), u.l(0.15)), green)
    cv.fill(arrow_head(*u.p(0.5, 0.58), 90, u.l(0.28), u.l(0.44)), green)


def draw_delete(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    disc = circle(*u.p(0.5, 0.5), u.l(0.46))
    cv.fill(disc, u.vgrad((236, 88, 76), (186, 30, 30)))
    cv.fill(disc.outline(max(1.0, u.l(0.05))), (140, 20, 20))
    wdt = max(1.6, u.l(0.14))
    cv.fill(seg(*u.p(0.33, 0.33), *u.p(0.67, 0.67), wdt) | seg(*u.p(0.67, 0.33), *u.p(0.33, 0.67), wdt),
            (252, 250, 250))


def draw_gear(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    cx, cy = u.p(0.5, 0.5)
    # Six teeth on a full rim: at 16 pixels eight teeth round a small hole read as a "#".
    body = circle(cx, cy, u.l(0.33))
    for k in range(6):
        a = math.radians(k * 60 + 30)
        ca, sa = math.cos(a), math.sin(a)
        hw, r0, r1 = u.l(0.1), u.l(0.25), u.l(0.48)
        pts = [(cx + ca * r0 - sa * hw, cy + sa * r0 + ca * hw),
               (cx + ca * r1 - sa * hw * 0.8, cy + sa * r1 + ca * hw * 0.8),
               (cx + ca * r1 + sa * hw * 0.8, cy + sa * r1 - ca * hw * 0.8),
               (cx + ca * r0 + sa * hw, cy + sa * r0 - ca * hw)]
        body = body | poly(pts)
    gear = body - circle(cx, cy, u.l(0.12))
    cv.fill(gear, u.vgrad((250, 190, 60), (206, 122, 18)))
    cv.fill(gear.outline(max(0.9, u.l(0.05))), (150, 86, 10))


def draw_check_badge(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    disc = circle(*u.p(0.5, 0.5), u.l(0.46))
    cv.fill(disc, u.vgrad((96, 204, 96), (26, 140, 56)))
    cv.fill(disc.outline(max(1.0, u.l(0.05))), (20, 104, 44))
    cv.fill(polyline([u.p(0.27, 0.52), u.p(0.44, 0.69), u.p(0.73, 0.35)], max(1.6, u.l(0.14))),
            (252, 255, 252))


def draw_envelope(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    body = rrect(*u.p(0.06, 0.20), *u.p(0.94, 0.82), u.l(0.07))
    cv.fill(body, u.vgrad((255, 255, 255), (214, 228, 244), 0.2, 0.82))
    cv.fill(body.outline(max(1.0, u.l(0.06))), (40, 84, 150))
    cv.fill(polyline([u.p(0.10, 0.26), u.p(0.5, 0.56), u.p(0.90, 0.26)], max(1.0, u.l(0.08))),
            (40, 84, 150))


def draw_folder(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    back = rrect(*u.p(0.06, 0.16), *u.p(0.46, 0.40), u.l(0.06)) | \
        rrect(*u.p(0.06, 0.26), *u.p(0.94, 0.84), u.l(0.06))
    cv.fill(back, (222, 160, 40))
    cv.fill(back.outline(max(1.0, u.l(0.05))), (160, 104, 16))
    front = poly([u.p(0.18, 0.42), u.p(0.98, 0.42), u.p(0.86, 0.84), u.p(0.04, 0.84)])
    cv.fill(front, u.vgrad((255, 222, 120), (244, 184, 60), 0.42, 0.84))
    cv.fill(front.outline(max(0.9, u.l(0.045))), (170, 112, 20))


def draw_help(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    disc = circle(*u.p(0.5, 0.5), u.l(0.47))
    cv.fill(disc, u.vgrad((84, 150, 236), (28, 80, 182)))
    cv.fill(disc.outline(max(1.0, u.l(0.05))), (20, 60, 150))
    cv.text(ox + s * 0.5, oy + s * 0.5, "?", SANS_BOLD, s * 0.78, (252, 252, 255), anchor="cm")


def draw_send(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    wing = poly([u.p(0.04, 0.46), u.p(0.96, 0.08), u.p(0.40, 0.60)])
    cv.fill(wing, (96, 172, 232))
    lower = poly([u.p(0.40, 0.60), u.p(0.96, 0.08), u.p(0.60, 0.92)])
    cv.fill(lower, (40, 110, 196))
    fold = poly([u.p(0.40, 0.60), u.p(0.60, 0.92), u.p(0.40, 0.86)])
    cv.fill(fold, (28, 78, 150))


def draw_globe(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    cx, cy, r = 0.46, 0.46, 0.40
    disc = circle(*u.p(cx, cy), u.l(r))
    cv.fill(disc, u.vgrad((96, 184, 236), (30, 98, 190), 0.06, 0.86))
    line = (226, 242, 252)
    lw = max(0.9, u.l(0.05))
    px, py = u.p(cx, cy)
    a, b = u.l(r * 0.45), u.l(r)
    ell = Shape(lambda x, y: abs(math.hypot((x - px) / a, (y - py) / b) - 1.0) * a - lw / 2.0,
                disc.bbox)
    cv.fill(ell & disc, line)
    cv.fill(seg(*u.p(cx - r, cy), *u.p(cx + r, cy), lw) & disc, line)
    cv.fill(seg(*u.p(cx, cy - r), *u.p(cx, cy + r), lw) & disc, line)
    cv.fill(disc.outline(max(1.0, u.l(0.05))), (22, 70, 150))
    green = (40, 160, 64)
    cv.fill(circle(*u.p(0.74, 0.74), u.l(0.25)), (250, 252, 250))
    cv.fill(seg(*u.p(0.74, 0.56), *u.p(0.74, 0.76), u.l(0.12)), green)
    cv.fill(arrow_head(*u.p(0.74, 0.94), 90, u.l(0.2), u.l(0.34)), green)


def star(cx, cy, r):
    return poly([(cx, cy - r), (cx + r * 0.28, cy), (cx, cy + r), (cx - r * 0.28, cy)]) | \
        poly([(cx - r, cy), (cx, cy - r * 0.28), (cx + r, cy), (cx, cy + r * 0.28)])


def draw_broom(cv, ox, oy, s):
    u = Unit(ox, oy, s)
    cv.fill(seg(*u.p(0.80, 0.05), *u.p(0.47, 0.55), u.l(0.08)), (150, 96, 46))
    bristles = poly([u.p(0.38, 0.48), u.p(0.60, 0.60), u.p(0.46, 0.95), u.p(0.06, 0.76)])
    cv.fill(bristles, u.vgrad((252, 206, 84), (226, 150, 32), 0.5, 0.95))
    for t in (0.3, 0.55, 0.8):
        a = (0.38 + (0.06 - 0.38) * t, 0.48 + (0.76 - 0.48) * t)
        b = (0.60 + (0.46 - 0.60) * t, 0.60 + (0.95 - 0.60) * t)
        cv.fill(seg(*u.p(a[0] + (b[0] - a[0]) * 0.25, a[1] + (b[1] - a[1]) * 0.25),
                    *u.p(b[0], b[1]), max(0.8, u.l(0.03))), (200, 126, 24))
    cv.fill(bristles.outline(max(0.9, u.l(0.035))), (176, 110, 18))
    band = poly([u.p(0.36, 0.47), u.p(0.62, 0.61), u.p(0.58, 0.68), u.p(0.32, 0.54)])
    cv.fill(band, (60, 110, 180))
    cv.fill(star(*u.p(0.78, 0.72), u.l(0.14)), (40, 150, 220))
    cv.fill(star(*u.p(0.86, 0.42), u.l(0.08)), (40, 150, 220))
    cv.fill(star(*u.p(0.64, 0.90), u.l(0.06)), (40, 150, 220))


# ---------------------------------------------------------------- keyed icons

def keyed_icon(size, draw, bg, key, opaque_at=0.35):
    """Draw an icon on transparency and flatten it for pasting: pixels covered less than
    `opaque_at` get the key colour, the others are blended over `bg` (the colour the
    program pastes the icon on) and kept away from the key colour."""
    layer = Canvas(size, size, (0, 0, 0), 0.0)
    draw(layer, 0, 0, size)
    out = Canvas(size, size, key)
    for y in range(size):
        for x in range(size):
            r, g, b, a = layer.get(x, y)
            if a < opaque_at:
                continue
            c = rgb8(mix(bg, (r, g, b), a))
            if c == key:
                c = (8, 8, 8) if key == (0, 0, 0) else (246, 246, 246)
            out.set(x, y, c)
    return out


def black_keyed(size, draw, bg):
    return keyed_icon(size, draw, bg, (0, 0, 0))


# ---------------------------------------------------------------- window pictures

def vertical(c0, c1, y0, y1):
    return lambda x, y: mix(c0, c1, clamp((y - y0) / float(y1 - y0)))


def draw_window_base():
    cv = Canvas(W, H, NAVY)
    # chrome: title bar, frame, footer
    cv.fill_rect(0, 0, W, TITLE_BOTTOM, vertical(NAVY_HI, NAVY, 0, TITLE_BOTTOM))
    cv.fill_rect(0, TITLE_BOTTOM, W, FOOTER_TOP, NAVY)
    cv.fill_rect(0, FOOTER_TOP, W, H, vertical(NAVY, NAVY_LO, FOOTER_TOP, H))
    # soft light in the title bar's left part, behind the logo
    for y in range(TITLE_BOTTOM):
        for x in range(0, 360):
            d = math.hypot((x - 30) / 2.4, y - 8)
            t = clamp(1 - d / 130.0)
            cv.over(x, y, (110, 186, 232), 0.22 * t * t)
    # body
    cv.fill_rect(FRAME, TITLE_BOTTOM, W - FRAME, FOOTER_TOP, BODY)
    cv.fill_rect(FRAME, TITLE_BOTTOM - 1, W - FRAME, TITLE_BOTTOM, TEAL)
    # column and card, each with a soft shadow and a hairline edge
    for x0, y0, x1, y1, fill in ((COLUMN_RECT + (COLUMN,)), (PANEL + (CARD,))):
        cv.shadow(rect(x0 - 1, y0 - 1, x1 + 1, y1), 4, strength=0.16, dy=1)
        cv.fill_rect(x0 - 1, y0 - 1, x1 + 1, y1, EDGE)
        cv.fill_rect(x0, y0, x1, y1, fill)
    # footer on top of the column and card bottoms
    cv.fill_rect(0, FOOTER_TOP, W, H, vertical(NAVY, NAVY_LO, FOOTER_TOP, H))
    cv.fill_rect(FRAME, FOOTER_TOP, W - FRAME, FOOTER_TOP + 1, TEAL)
    # the card runs a little into the footer, so that its buttons do not sit on the edge
    lip = rrect(PANEL[0] - 1, PANEL[3] - 20, PANEL[2] + 1, CARD_BOTTOM + 1, 6)
    below = (0, FOOTER_TOP, W, H)
    cv.shadow(lip, 4, strength=0.35, dy=1, clip=below)
    cv.fill(lip, EDGE, clip=below)
    cv.fill(rrect(PANEL[0], PANEL[3] - 20, PANEL[2], CARD_BOTTOM, 5), CARD, clip=below)
    # title: logo, name and line
    draw_logo(cv, 13, 8, 42)
    cv.text(62, 6, "Sentrova", SANS_BOLD, 23, WHITE_TEXT, kerning=0.6)
    cv.text(63, 36, "Anti-Spyware Diagnosis & Repair", SANS, 10.5, (176, 210, 238))
    # outer edge
    cv.fill(rrect(0, 0, W, H, OUTLINE_RADIUS).outline(1), (12, 34, 72))
    cv.fill(rrect(1, 1, W - 1, H - 1, OUTLINE_RADIUS - 1).outline(1) & rect(0, 0, W, TITLE_BOTTOM - 2),
            (120, 170, 220), 0.35)
    return cv


def finish_window(cv, name):
    """Cut the outline: black outside the rounded shape in the top 20 and bottom 60 rows;
    nothing else in those rows may be near-black. Returns opaque rows."""
    outline = rrect(0, 0, W, H, OUTLINE_RADIUS)
    rows = cv.rgb8()
    lifted = 0
    for y in list(range(20)) + list(range(H - 60, H)):
        for x in range(W):
            if outline.fn(x + 0.5, y + 0.5) > 0.0:
                rows[y][x] = (0, 0, 0)
            elif max(rows[y][x]) <= 50:
                r, g, b = rows[y][x]
                rows[y][x] = (r, g, 51)
                lifted += 1
    if lifted:
        print("%s: %d pixels in the cut rows were near-black; lifted" % (name, lifted))
    return rows


def panel_canvas(base):
    return base.crop(PANEL[0], PANEL[1], PANEL[2] - PANEL[0], PANEL[3] - PANEL[1])


def draw_banner(pc, title, subtitle, icon):
    band = rrect(10, 10, 380, 86, 6)
    pc.shadow(band, 3, strength=0.18, dy=1)
    pc.fill(band, lambda x, y: mix(mix((24, 68, 128), (0, 124, 154), clamp((x - 10) / 370.0)),
                                   (10, 40, 90), clamp((y - 10) / 76.0) * 0.35))
    # faint rings on the right: a sentry's sweep
    for r in (28, 48, 68, 88):
        pc.fill(ring(372, 86, r, 1.2) & band, (255, 255, 255), 0.07)
    icon(pc, 22, 20, 56)
    pc.text(92, 20, title, SANS_BOLD, 19, WHITE_TEXT)
    pc.text(93, 52, subtitle, SANS, 11, (206, 230, 246))


def button_ring(pc, x0, y0, x1, y1):
    """A hairline just outside a button's rectangle; the button itself paints from 130."""
    outer = rrect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 4)
    pc.fill(outer - rect(x0, y0, x1, y1), (158, 184, 208))


def draw_overall_panel(base):
    pc = panel_canvas(base)
    draw_banner(pc, "Overall Sentrova", "Inspect where unwanted software hides",
                draw_logo)
    pc.text(20, 97, "Tick the categories to inspect in the list on the left,", SANS, 11, INK)
    pc.text(20, 114, "then press Start. Details shows what was found.", SANS, 11, INK)
    box = rrect(12, 146, 378, 238, 5)
    pc.fill(box, (198, 216, 230))
    pc.fill(rrect(13, 147, 377, 237, 4), (240, 247, 252))
    for y in (172, 192, 212):
        pc.fill_rect(20, y, 370, y + 1, (222, 233, 242))
    pc.text(90, 255, "Progress", SANS_BOLD, 10.5, INK, anchor="rm")
    well = rrect(97, 239, 296, 271, 4)
    pc.fill(well, (150, 172, 194))
    pc.fill_rect(99, 241, 294, 269, (214, 224, 234))
    pc.fill_rect(100, 242, 293, 268, lambda x, y: mix((206, 216, 228), (236, 242, 248),
                                                      clamp((y - 242) / 10.0)))
    button_ring(pc, 172, 287, 272, 319)
    button_ring(pc, 277, 287, 377, 319)
    return pc


def draw_cleaner_panel(base):
    pc = panel_canvas(base)
    draw_banner(pc, "Customizing Cleaner", "Cleaners built for this computer from your log",
                lambda cv, x, y, s: draw_broom(cv, x + 2, y + 2, s - 4))
    pc.text(20, 96, "Available cleaners", SANS_BOLD, 10.5, INK)
    button_ring(pc, 277, 287, 377, 319)
    pc.text(20, 303, "Select a cleaner, then press Run.", SANS, 11, MUTED, anchor="lm")
    return pc


def draw_backup_panel(base):
    pc = panel_canvas(base)
    draw_banner(pc, "Backup Centre", "Save and restore system and browser settings",
                draw_backup)
    pc.text(18, 93, "Saved settings backups", SANS_BOLD, 10.5, INK)
    button_ring(pc, 170, 267, 270, 299)
    button_ring(pc, 275, 267, 375, 299)
    pc.text(18, 283, "Choose a backup,", SANS, 11, MUTED, anchor="lm")
    pc.text(18, 298, "then press Restore.", SANS, 11, MUTED, anchor="lm")
    return pc


def with_panel(base, pc):
    cv = base.copy()
    cv.paste(pc, PANEL[0], PANEL[1])
    return cv


# ---------------------------------------------------------------- small skin pieces

def draw_header_strip():
    """134: two 174 x 20 halves, expanded sign on the left, collapsed on the right.
    Near-white is transparent; the bar is 170 wide, as wide as the headers."""
    out = Canvas(348, 20, (255, 255, 255))
    for half, expanded in ((0, True), (174, False)):
        layer = Canvas(174, 20, (0, 0, 0), 0.0)
        bar = rrect(0, 0, 170, 20, 3)
        layer.fill(bar, vertical((46, 74, 118), (10, 26, 56), 0, 20))
        layer.fill(rrect(1, 1, 169, 19, 2).outline(1) & rect(0, 0, 170, 10), (255, 255, 255), 0.22)
        cx, cy = 153, 10
        disc = circle(cx, cy, 6.6)
        layer.fill(disc, vertical((236, 244, 250), (196, 216, 236), 3, 17))
        layer.fill(disc.outline(1), (122, 160, 204))
        d = -1 if expanded else 1
        for oy in (-2.0, 2.0):
            layer.fill(polyline([(cx - 3.2, cy + oy - d * 1.6), (cx, cy + oy + d * 1.6),
                                 (cx + 3.2, cy + oy - d * 1.6)], 1.4), (20, 62, 124))
        for y in range(20):
            for x in range(174):
                r, g, b, a = layer.get(x, y)
                if a < 0.5:
                    continue
                c = rgb8(mix(COLUMN, (r, g, b), a))
                if min(c) >= 247:
                    c = (246, 246, 246)
                out.set(half + x, y, c)
    return out


def draw_checkbox(ticked):
    cv = Canvas(14, 14, COLUMN)
    box = rrect(0.5, 0.5, 13.5, 13.5, 2.6)
    if ticked:
        cv.fill(box, vertical((46, 160, 206), (18, 98, 168), 1, 13))
        cv.fill(box.outline(1), (14, 78, 140))
        cv.fill(polyline([(3.4, 7.1), (5.9, 9.7), (10.6, 4.3)], 1.9), (252, 255, 255))
    else:
        cv.fill(box, vertical((255, 255, 255), (226, 236, 245), 1, 13))
        cv.fill(box.outline(1), (110, 142, 176))
    return cv


def draw_close(base, hover):
    """132/133: 30 x 30 at navigation client (555, 8); pure white is transparent."""
    x0, y0 = nav(555, 8)
    bg = base.crop(x0, y0, 30, 30)
    layer = Canvas(30, 30, (0, 0, 0), 0.0)
    disc = circle(15, 15, 12)
    if hover:
        layer.fill(disc, vertical((232, 84, 76), (188, 36, 36), 3, 27))
        layer.fill(disc.outline(1), (255, 160, 150), 0.7)
    else:
        layer.fill(disc, (255, 255, 255), 0.12)
        layer.fill(disc.outline(1), (200, 225, 250), 0.45)
    x = seg(10.8, 10.8, 19.2, 19.2, 2.3) | seg(19.2, 10.8, 10.8, 19.2, 2.3)
    layer.fill(x, (248, 250, 252))
    out = Canvas(30, 30, (255, 255, 255))
    for y in range(30):
        for x_ in range(30):
            r, g, b, a = layer.get(x_, y)
            if a <= 0.02:
                continue
            c = rgb8(mix(bg.get(x_, y)[:3], (r, g, b), a))
            if c == (255, 255, 255):
                c = (250, 250, 250)
            out.set(x_, y, c)
    return out


def draw_bar_shape(w, h):
    """Progress bar shape: a plain rectangle. Its top-left pixel has the inside colour, so
    nothing is embossed over the fill; the frame around the bar is painted in the skin."""
    return Canvas(w, h, (196, 206, 218))


# ---------------------------------------------------------------- splash

SPLASH_W, SPLASH_H = 350, 250
SPLASH_BAR = (10, 5, 228, 33)


def draw_splash():
    cv = Canvas(SPLASH_W, SPLASH_H, NAVY)
    for y in range(SPLASH_H):
        for x in range(SPLASH_W):
            t = clamp((x * 0.5 + y) / 420.0)
            c = mix(mix((30, 84, 150), (10, 36, 82), t), (0, 110, 140), clamp((x - 180) / 400.0) * (1 - t))
            cv.set(x, y, c)
    # sweep rings in the lower right
    for r in (40, 75, 110, 145, 180, 215):
        cv.fill(ring(330, 240, r, 1.4), (150, 210, 240), 0.08)
    cv.fill(seg(330, 240, 190, 120, 1.6), (150, 220, 240), 0.10)
    # status strip with the loading bar's well
    cv.fill_rect(0, 0, SPLASH_W, 44, vertical((16, 48, 96), (12, 38, 80), 0, 44))
    cv.fill_rect(0, 44, SPLASH_W, 45, TEAL)
    x, y, w, h = SPLASH_BAR
    cv.fill(rrect(x - 3, y - 3, x + w + 3, y + h + 3, 4), (92, 140, 190))
    cv.fill_rect(x - 1, y - 1, x + w + 1, y + h + 1, (8, 28, 62))
    cv.fill_rect(x, y, x + w, y + h, vertical((14, 38, 76), (26, 60, 108), y, y + h))
    cv.text(296, 22, "Loading ...", SANS, 11.5, (196, 222, 244), anchor="cm")
    # logo and name
    cv.shadow(shield_shape(Unit(30, 78, 96)), 6, color=(0, 10, 30), strength=0.35, dy=3)
    draw_logo(cv, 30, 78, 96)
    cv.text(138, 96, "Sentrova", SANS_BOLD, 34, WHITE_TEXT, kerning=0.8)
    cv.text(140, 146, "Anti-Spyware Diagnosis & Repair", SANS, 11.5, (190, 220, 244))
    cv.fill_rect(139, 172, 330, 173, (120, 196, 222))
    lines = ["Processes, services, ports, start-up,", "browser add-ons, hosts file and more"]
    for i, line in enumerate(lines):
        cv.text(139, 182 + 17 * i, line, SANS, 10.5, (160, 196, 226))
    return cv


# ---------------------------------------------------------------- program icon

def draw_program_icon(size):
    cv = Canvas(size, size, (0, 0, 0), 0.0)
    pad = {16: 0.0, 32: 0.5, 48: 1.0}.get(size, 0.0)
    draw_logo(cv, pad, pad, size - 2 * pad, rim=(236, 248, 252))
    return cv


# ---------------------------------------------------------------- catalogue

BITMAPS = []  # (id, file name, builder) filled by build()


def build(out_dir):
    """Make every file under out_dir (mirroring res/ and docs/). Returns the list of
    (id, relative path, kind, size) written."""
    bmp_dir = os.path.join(out_dir, "res", "bitmaps")
    os.makedirs(bmp_dir, exist_ok=True)
    os.makedirs(os.path.join(out_dir, "docs"), exist_ok=True)
    written = []

    def save(rid, name, rows):
        rel = "bitmaps/%d_%s.bmp" % (rid, name)
        write_bmp(os.path.join(out_dir, "res", rel), rows)
        written.append((rid, rel, "BITMAP", (len(rows[0]), len(rows))))

    base = draw_window_base()
    overall = with_panel(base, draw_overall_panel(base))
    cleaner = with_panel(base, draw_cleaner_panel(base))
    backup = with_panel(base, draw_backup_panel(base))
    save(130, "window", finish_window(base, "130"))
    save(132, "close", draw_close(base, False).rgb8())
    save(133, "close_hover", draw_close(base, True).rgb8())
    save(134, "header", draw_header_strip().rgb8())
    save(136, "check_off", draw_checkbox(False).rgb8())
    save(137, "check_on", draw_checkbox(True).rgb8())
    save(138, "overall_panel", finish_window(overall, "138"))
    save(140, "progress_shape", draw_bar_shape(193, 26).rgb8())
    save(141, "start", black_keyed(25, draw_play, CARD).rgb8())
    save(142, "details", black_keyed(25, draw_details, CARD).rgb8())
    save(144, "refresh", black_keyed(16, draw_refresh, BUTTON_FACE).rgb8())
    save(145, "delete", black_keyed(16, draw_delete, BUTTON_FACE).rgb8())
    save(146, "change", black_keyed(16, draw_gear, BUTTON_FACE).rgb8())
    save(147, "fix", black_keyed(16, draw_check_badge, BUTTON_FACE).rgb8())
    save(163, "link_submit", black_keyed(16, draw_envelope, LINK_BG).rgb8())
    save(164, "cleaner_panel", finish_window(cleaner, "164"))
    cleaner_img = Canvas(32, 32, (255, 255, 255))
    draw_broom(cleaner_img, 1, 1, 30)
    save(165, "cleaner_item", cleaner_img.rgb8())
    save(166, "link_load", black_keyed(16, draw_folder, LINK_BG).rgb8())
    save(167, "link_help", black_keyed(16, draw_help, LINK_BG).rgb8())
    save(172, "send", black_keyed(16, draw_send, BUTTON_FACE).rgb8())
    save(173, "link_backup", black_keyed(16, draw_backup, LINK_BG).rgb8())
    save(174, "link_restore", black_keyed(16, draw_restore, LINK_BG).rgb8())
    save(175, "backup_panel", finish_window(backup, "175"))
    save(177, "backup", black_keyed(25, draw_backup, CARD).rgb8())
    save(178, "restore", black_keyed(25, draw_restore, CARD).rgb8())
    save(179, "link_update", black_keyed(16, draw_globe, LINK_BG).rgb8())
    save(185, "splash", draw_splash().rgb8())
    save(186, "splash_bar_shape", draw_bar_shape(*SPLASH_BAR[2:]).rgb8())

    write_ico(os.path.join(out_dir, "res", "sentrova.ico"),
              [draw_program_icon(s) for s in (16, 32, 48)])
    written.append((128, "sentrova.ico", "ICON", (16, 32, 48)))

    # Rewritten on every run: sentrova.rc includes it, so its new time stamp makes the build
    # compile the resources again (the build does not see that they depend on the bitmaps).
    with open(os.path.join(out_dir, "res", "skin.rc"), "w", newline="\n") as f:
        f.write("// Artwork: program icon and skin bitmaps. Generated by tools/art/make_art.py;\n")
        f.write("// edit that script and rerun it rather than changing these files by hand.\n\n")
        for rid, rel, kind, _ in sorted(written):
            f.write('%-4d %-6s "%s"\n' % (rid, kind, rel))

    problems = verify(os.path.join(out_dir, "res"), written)
    for p in problems:
        print("problem: " + p)
    if problems:
        sys.exit(1)

    import preview
    preview.render(os.path.join(out_dir, "res"), os.path.join(out_dir, "docs", "art-preview.png"))
    return written


# ---------------------------------------------------------------- checks

SIZES = {128: None, 130: (609, 408), 132: (30, 30), 133: (30, 30), 134: (348, 20),
         136: (14, 14), 137: (14, 14), 138: (609, 408), 140: (193, 26), 141: (25, 25),
         142: (25, 25), 144: (16, 16), 145: (16, 16), 146: (16, 16), 147: (16, 16),
         163: (16, 16), 164: (609, 408), 165: (32, 32), 166: (16, 16), 167: (16, 16),
         172: (16, 16), 173: (16, 16), 174: (16, 16), 175: (609, 408), 177: (25, 25),
         178: (25, 25), 179: (16, 16), 185: (350, 250), 186: (228, 33)}

# Buttons of each right-hand panel that paint from 130 (panel client rectangles).
BUTTONS_ON_130 = {138: ((172, 287, 272, 319), (277, 287, 377, 319)),
                  164: ((277, 287, 377, 319),),
                  175: ((170, 267, 270, 299), (275, 267, 375, 299))}


def verify(res_dir, written):
    """Check the rules the program relies on; returns a list of problems."""
    problems = []
    rows = {rid: read_bmp(os.path.join(res_dir, rel)) for rid, rel, kind, _ in written
            if kind == "BITMAP"}
    if sorted(SIZES) != sorted(rid for rid, _, _, _ in written):
        problems.append("ids written differ from the list of ids")
    for rid, img in rows.items():
        if (len(img[0]), len(img)) != SIZES[rid]:
            problems.append("%d: size %dx%d" % (rid, len(img[0]), len(img)))
    cut_rows = list(range(20)) + list(range(H - 60, H))
    cut130 = {(x, y) for y in cut_rows for x in range(W) if max(rows[130][y][x]) <= 50}
    outline = rrect(0, 0, W, H, OUTLINE_RADIUS)
    if cut130 != {(x, y) for y in cut_rows for x in range(W) if outline.fn(x + 0.5, y + 0.5) > 0}:
        problems.append("130: near-black pixels are not exactly the outside of the outline")
    for rid in (130, 138, 164, 175):
        img = rows[rid]
        buttons = [(PANEL[0] + b[0], PANEL[1] + b[1], PANEL[0] + b[2], PANEL[1] + b[3])
                   for b in BUTTONS_ON_130.get(rid, ())]
        cut = {(x, y) for y in cut_rows for x in range(W) if max(img[y][x]) <= 50}
        if cut != cut130:
            problems.append("%d: window outline differs from 130's" % rid)
        corners = {(0, 0), (W - 1, 0), (0, H - 1), (W - 1, H - 1)}
        if not corners <= cut or (W // 2, 0) in cut or (W // 2, H - 1) in cut:
            problems.append("%d: outline does not cut just the corners" % rid)
        for y in range(H):
            for x in range(W):
                inside = PANEL[0] <= x < PANEL[2] and PANEL[1] <= y < PANEL[3]
                under_button = any(b[0] <= x < b[2] and b[1] <= y < b[3] for b in buttons)
                if (not inside or under_button) and img[y][x] != rows[130][y][x]:
                    problems.append("%d: differs from 130 at %d,%d outside its panel content"
                                    % (rid, x, y))
                    break
            else:
                continue
            break
    for rid in (132, 133):
        img = rows[rid]
        if img[0][0] != (255, 255, 255) or img[15][15] == (255, 255, 255):
            problems.append("%d: white must be the outside only" % rid)
    hdr = rows[134]
    for half in (0, 174):
        if min(hdr[10][half + 80]) >= 247 or min(hdr[10][half + 172]) < 247:
            problems.append("134: bar or its transparent margin misplaced")
    for rid in (141, 142, 144, 145, 146, 147, 163, 166, 167, 172, 173, 174, 177, 178, 179):
        img = rows[rid]
        if img[0][0] != (0, 0, 0):
            problems.append("%d: corner is not the transparent black" % rid)
        n = len(img)
        if all(img[y][x] == (0, 0, 0) for y in range(n // 3, 2 * n // 3)
               for x in range(n // 3, 2 * n // 3)):
            problems.append("%d: empty centre" % rid)
    for rid in (140, 186):
        if rows[rid][0][0] == (255, 255, 255):
            problems.append("%d: top-left pixel must be the bar's inside colour" % rid)
    return problems


def main():
    if "--check" in sys.argv:
        import filecmp
        with tempfile.TemporaryDirectory() as tmp:
            written = build(tmp)
            rels = [os.path.join("res", rel) for _, rel, _, _ in written]
            rels += [os.path.join("res", "skin.rc"), os.path.join("docs", "art-preview.png")]
            bad = [r for r in rels if not filecmp.cmp(os.path.join(tmp, r), os.path.join(ROOT, r),
                                                      shallow=False)]
        if bad:
            print("differs from the committed files: " + ", ".join(bad))
            return 1
        print("all %d files match" % len(rels))
        return 0
    written = build(ROOT)
    for rid, rel, kind, size in sorted(written):
        print("%4d %-6s %-34s %s" % (rid, kind, rel, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
