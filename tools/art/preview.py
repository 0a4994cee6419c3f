"""Composes docs/art-preview.png from the generated resource files the way the program
puts them together: window pictures with the window outline cut, the headers, check
items, labels, buttons, link buttons and progress bars pasted and written at their
places, and the texts the program draws in an Arial-metric font. Used by make_art.py.
"""

import os

from raster import Canvas, mix, read_bmp, write_png

ARIAL = "Liberation-Sans"
ARIAL_BOLD = "Liberation-Sans-Bold"
# GDI font heights are cell heights; Arial's cell is 1.117 em.
NORMAL = (ARIAL, 11 / 1.117)
BOLD = (ARIAL_BOLD, 13 / 1.117)
HEADER = (ARIAL_BOLD, 11 / 1.117)
PAGE_BUTTON = (ARIAL, 12 / 1.117)

FRAME = 3
PANEL = (193, 63)
DESKTOP = (118, 136, 150)
LIST_BG = (244, 254, 255)


class Bitmaps:
    def __init__(self, res_dir):
        self.res_dir = res_dir
        self.cache = {}
        with open(os.path.join(res_dir, "skin.rc")) as f:
            self.paths = {}
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[0].isdigit() and parts[1] == "BITMAP":
                    self.paths[int(parts[0])] = parts[2].strip('"')

    def __getitem__(self, rid):
        if rid not in self.cache:
            self.cache[rid] = read_bmp(os.path.join(self.res_dir, self.paths[rid]))
        return self.cache[rid]


def blit(cv, rows, x, y, sx=0, sy=0, w=None, h=None, keep=None, scale=1.0):
    w = len(rows[0]) - sx if w is None else w
    h = len(rows) - sy if h is None else h
    for j in range(h):
        for i in range(w):
            c = rows[sy + j][sx + i]
            if keep is not None and not keep(c):
                continue
            if scale != 1.0:
                c = tuple(int(v * scale) for v in c)
            tx, ty = x + i, y + j
            if 0 <= tx < cv.w and 0 <= ty < cv.h:
                cv.set(tx, ty, c)


def not_white(c):
    return c != (255, 255, 255)


def not_black(c):
    return c != (0, 0, 0)


def not_near_white(c):
    return min(c) < 247


def text(cv, x, y, s, font, color):
    cv.text(x, y, s, font[0], font[1], color)


def window(bm, right_panel, layout, highlight=None):
    """The main window as the program paints it; coordinates are picture coordinates."""
    cv = Canvas(609, 408)
    blit(cv, bm[130], 0, 0)
    blit(cv, bm[right_panel], PANEL[0], PANEL[1], PANEL[0], PANEL[1], 390, 320)
    blit(cv, bm[132], 558, 11, keep=not_white)

    def header(nx, ny, label, expanded, lit):
        x, y = nx + FRAME, ny + FRAME
        blit(cv, bm[134], x, y, 0 if expanded else 174, 0, 170, 20, keep=not_near_white)
        text(cv, x + 10, y + 3, label, HEADER, (255, 0, 0) if lit else (255, 255, 255))

    def fill(nx0, ny0, nx1, ny1, color):
        cv.fill_rect(nx0 + FRAME, ny0 + FRAME, nx1 + FRAME, ny1 + FRAME, color)

    def link_button(px, py, x0, y0, icon, label):
        x, y = px + x0 + FRAME, py + y0 + FRAME
        blit(cv, bm[icon], x + 5, y + 2, keep=not_black)
        text(cv, x + 30, y + 2, label, NORMAL, (0, 0, 255))

    if layout == 1:
        header(8, 60, "Overall Sentrova", True, False)
        fill(11, 80, 176, 375, LIST_BG)
        labels = ["Process & Service", "Opening Socket Port", "Shared Resource",
                  "Layed Service Provider", "Auto-Run Programs", "IE Restriction", "IE Pages",
                  "IE URL Prefix", "IE UrlSearchHook", "BHO & Toolbar",
                  "Toolbar Button & Context", "Installed ActiveX", "Hosts File", "Name Server",
                  "Keyboard Logger", "File Association"]
        for i, label in enumerate(labels):
            x, y = 11 + 5 + FRAME, 80 + 5 + 18 * i + FRAME
            blit(cv, bm[136 if i == 13 else 137], x + 5, y + 2)
            text(cv, x + 25, y + 2, label, NORMAL, (100, 100, 255) if i == 4 else (0, 0, 100))
        # Overall Sentrova panel children, panel coordinates
        px, py = PANEL
        rows = ["Last Overall Sentrova :2024-3-5 14:07:09",
                "Log File Path : C:\\Program Files\\Sentrova\\overall.log",
                "Scan Finished", "27 Objects Found."]
        for i, s in enumerate(rows):
            text(cv, px + 20 + 2, py + 152 + 20 * i + 2, s, BOLD, (0, 0, 0))
        progress(cv, bm, 140, px + 100, py + 242, 32, 1, 32)
        icon_button(cv, bm, px + 172, py + 287, 100, 32, 141, "Start", hover=True)
        icon_button(cv, bm, px + 277, py + 287, 100, 32, 142, "Details", disabled=False)
        # "More ..." in the footer, centred in its rectangle
        more = (20 + FRAME, 378 + FRAME, 100, 20)
        mask_w = cv.text(0, -100, "More ...", BOLD[0], BOLD[1], (0, 0, 0))
        tw = mask_w[2] - mask_w[0]
        text(cv, more[0] + (more[2] - tw) // 2, more[1] + 3, "More ...", BOLD, (255, 255, 255))
    else:
        header(8, 60, "Overall Sentrova", False, False)
        header(8, 90, "Customizing Cleaner", False, highlight == "cleaner")
        fill(11, 110, 176, 180, LIST_BG)
        for i, (icon, label) in enumerate(((163, "Submit  Request"), (166, "Load Cust Cleaner"),
                                           (167, "About Cust Cleaner"))):
            link_button(11, 110, 5, 5 + 20 * i, icon, label)
        header(8, 190, "Backup Centre", False, highlight == "backup")
        fill(11, 210, 176, 260, LIST_BG)
        link_button(11, 210, 5, 5, 173, "Backup")
        link_button(11, 210, 5, 25, 174, "Restore")
        header(8, 270, "Help & Update", False, False)
        fill(11, 290, 176, 360, LIST_BG)
        link_button(11, 290, 5, 5, 179, "Online Update")
        link_button(11, 290, 5, 25, 167, "Help me")
        px, py = PANEL
        if highlight == "cleaner":
            box(cv, px + 20, py + 114, px + 375, py + 192)
            blit(cv, bm[165], px + 20 + 24, py + 114 + 6)
            text(cv, px + 20 + 8, py + 114 + 42, "Cleaner 1042", NORMAL, (0, 0, 0))
            box(cv, px + 17, py + 198, px + 378, py + 278)
            text(cv, px + 20, py + 201, "Ready.", NORMAL, (0, 0, 0))
            icon_button(cv, bm, px + 277, py + 287, 100, 32, 141, "Run")
        else:
            box(cv, px + 18, py + 111, px + 374, py + 247)
            for i, name in enumerate(("2024-3-5-14-7-9.svb", "2024-4-1-9-30-2.svb")):
                text(cv, px + 21, py + 113 + 13 * i, name, NORMAL, (0, 0, 0))
            icon_button(cv, bm, px + 170, py + 267, 100, 32, 177, "Backup")
            icon_button(cv, bm, px + 275, py + 267, 100, 32, 178, "Restore", hover=True)
    return cut(cv, bm[130])


def box(cv, x0, y0, x1, y1):
    cv.fill_rect(x0, y0, x1, y1, (128, 128, 128))
    cv.fill_rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, (255, 255, 255))


def icon_button(cv, bm, x, y, w, h, icon, label, hover=False, disabled=False):
    blit(cv, bm[130], x, y, x, y, w, h)
    if hover:
        cv.fill_rect(x, y, x + w, y + 1, (255, 255, 255))
        cv.fill_rect(x, y, x + 1, y + h, (255, 255, 255))
        cv.fill_rect(x, y + h - 1, x + w, y + h, (102, 102, 102))
        cv.fill_rect(x + w - 1, y, x + w, y + h, (102, 102, 102))
    blit(cv, bm[icon], x + 2, y + 2 + (h - 4 - 25) // 2, keep=not_black,
         scale=0.8 if disabled else 1.0)
    color = (150, 150, 150) if disabled else (33, 121, 255) if hover else (0, 0, 255)
    text(cv, x + 40, y + 6, label, BOLD, color)


def progress(cv, bm, shape_id, x, y, pos, lo, hi):
    shape = bm[shape_id]
    w, h = len(shape[0]), len(shape)
    filled = int(w * (pos - lo) / float(hi - lo + 1))
    for i in range(filled):
        c = mix((0, 255, 0), (255, 0, 0), i / float(w))
        for j in range(h):
            if shape[j][i] != (255, 255, 255):
                cv.set(x + i, y + j, c)


def cut(cv, skin):
    """Show the desktop where the program cuts near-black pixels out of the window."""
    for y in list(range(20)) + list(range(408 - 60, 408)):
        for x in range(609):
            if max(skin[y][x]) <= 50:
                cv.set(x, y, DESKTOP)
    return cv


def splash(bm, pos):
    cv = Canvas(350, 250)
    blit(cv, bm[185], 0, 0)
    progress(cv, bm, 186, 10, 5, pos, 1, 100)
    cv.fill_rect(0, 0, 350, 1, (0, 0, 0))
    cv.fill_rect(0, 249, 350, 250, (0, 0, 0))
    cv.fill_rect(0, 0, 1, 250, (0, 0, 0))
    cv.fill_rect(349, 0, 350, 250, (0, 0, 0))
    return cv


def icon_sheet(bm):
    groups = [((0, 0, 0), [141, 142, 177, 178, 144, 145, 146, 147, 172]),
              ((0, 0, 0), [163, 166, 167, 173, 174, 179]),
              (None, [132, 133, 136, 137, 165])]
    cv = Canvas(350, 150, (236, 240, 244))
    y = 6
    for key, ids in groups:
        x = 6
        for rid in ids:
            rows = bm[rid]
            w, h = len(rows[0]), len(rows)
            k = 2 if w <= 16 else 1 if w > 26 else 1
            for j in range(h):
                for i in range(w):
                    c = rows[j][i]
                    if key is not None and c == key:
                        continue
                    cv.fill_rect(x + i * k, y + j * k, x + (i + 1) * k, y + (j + 1) * k, c)
            x += w * k + 8
        y += 40
    return cv


ABOUT_TEXT = [
    "What is Customizing Cleaner ?",
    "Customizing Cleaner is a kind of service we provide to our users.",
    "If you feel hard to remove those malicious programs after Overall",
    "Sentrova, We  can  customize  a  cleaner  tool  which  is SPECIAL",
    "for you according to your Overall Sentrova log file.",
    "",
    "How to get a Customized Cleaner ?",
    "After Overall Sentrova,  Click 'Submit Request' ,  It  will  send",
    "your log file to us via  email,  Once we receive your request, We",
    "will customize a special cleaner tool as soon as  possible,  This",
    "customized cleaner will be sent back to your email box,  then you",
    "can use it to clean up  and  remove  all  malicious programs from",
    "your computer."]


def about(bm):
    """The about dialog's client area: 130 from (20, 70) with its text over it."""
    cv = Canvas(340, 213)
    blit(cv, bm[130], 0, 0, 20, 70, 340, 213)
    for i, line in enumerate(ABOUT_TEXT):
        if line:
            cv.text(5, 6 + 13 * i, line, ARIAL, 11 / 1.117, (0, 0, 0))
    return cv


def render(res_dir, out_path):
    bm = Bitmaps(res_dir)
    parts = [
        (window(bm, 138, 1), 20, 30, "Overall Sentrova layout (Start hovered)"),
        (window(bm, 164, 2, "cleaner"), 649, 30, "More functions: Customizing Cleaner"),
        (window(bm, 175, 2, "backup"), 20, 478, "More functions: Backup Centre (Restore hovered)"),
        (splash(bm, 58), 649, 478, "Splash, bar at 58 of 100"),
        (icon_sheet(bm), 649, 748, "Icons (16 px ones doubled)"),
        (about(bm), 20, 926, "About Customizing Cleaner dialog (client area)"),
    ]
    sheet = Canvas(1278, 1150, (226, 230, 234))
    for img, x, y, caption in parts:
        sheet.text(x, y - 20, caption, "DejaVu-Sans", 12, (40, 40, 40))
        sheet.fill_rect(x - 8, y - 4, x + img.w + 8, y + img.h + 8, DESKTOP)
        for j in range(img.h):
            for i in range(img.w):
                sheet.set(x + i, y + j, img.get(i, j)[:3])
    write_png(out_path, sheet.rgb8())
