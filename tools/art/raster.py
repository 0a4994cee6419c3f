"""Small raster toolkit for the Sentrova artwork: RGBA canvas, anti-aliased shapes
from signed distance functions, text through ImageMagick, and BMP / PNG / ICO writers.

Only the Python standard library and ImageMagick's `convert` are used, so the art can
be rebuilt on any machine that has those two.
"""

import math
import struct
import subprocess
import zlib
from functools import lru_cache


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


# ---------------------------------------------------------------- shapes

class Shape:
    """A signed distance function (negative inside, in pixels) with a bounding box."""

    def __init__(self, fn, bbox):
        self.fn = fn
        self.bbox = bbox  # x0, y0, x1, y1 (floats)

    def __or__(self, other):
        f, g = self.fn, other.fn
        a, b = self.bbox, other.bbox
        return Shape(lambda x, y: min(f(x, y), g(x, y)),
                     (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])))

    def __and__(self, other):
        f, g = self.fn, other.fn
        a, b = self.bbox, other.bbox
        return Shape(lambda x, y: max(f(x, y), g(x, y)),
                     (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])))

    def __sub__(self, other):
        f, g = self.fn, other.fn
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.bbox)

    def grow(self, r):
        f = self.fn
        b = self.bbox
        return Shape(lambda x, y: f(x, y) - r, (b[0] - r, b[1] - r, b[2] + r, b[3] + r))

    def shift(self, dx, dy):
        f = self.fn
        b = self.bbox
        return Shape(lambda x, y: f(x - dx, y - dy), (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy))

    def outline(self, width):
        """A band of the given width just inside the shape's edge."""
        inner = self.grow(-width)
        return self - inner


def rect(x0, y0, x1, y1):
    return rrect(x0, y0, x1, y1, 0)


def rrect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hw, hh = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def fn(x, y):
        qx = abs(x - cx) - hw
        qy = abs(y - cy) - hh
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return Shape(fn, (x0, y0, x1, y1))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r, w):
    return Shape(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2.0,
                 (cx - r - w, cy - r - w, cx + r + w, cy + r + w))


def seg(ax, ay, bx, by, w):
    """A stroke with round caps."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def fn(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - w / 2.0
    return Shape(fn, (min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w))


def polyline(points, w):
    s = None
    for a, b in zip(points, points[1:]):
        part = seg(a[0], a[1], b[0], b[1], w)
        s = part if s is None else s | part
    return s


def poly(points):
    """A convex polygon (either winding)."""
    n = len(points)
    area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1]
               for i in range(n))
    sign = 1.0 if area > 0 else -1.0
    edges = []
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        nx, ny = (by - ay) * sign, -(bx - ax) * sign
        ln = math.hypot(nx, ny) or 1e-9
        edges.append((ax, ay, nx / ln, ny / ln))

    def fn(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(fn, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, w, a0, a1):
    """A stroked arc from angle a0 to a1 (degrees, clockwise on screen), round caps."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)
    p0 = (cx + r * math.cos(a0r), cy + r * math.sin(a0r))
    p1 = (cx + r * math.cos(a1r), cy + r * math.sin(a1r))

    def fn(x, y):
        t = (math.atan2(y - cy, x - cx) - a0r) % (2 * math.pi)
        if t <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2.0
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - w / 2.0
    return Shape(fn, (cx - r - w, cy - r - w, cx + r + w, cy + r + w))


def arrow_head(tx, ty, angle, length, width):
    """A triangle whose tip is at (tx, ty), pointing along angle (degrees)."""
    a = math.radians(angle)
    bx, by = tx - length * math.cos(a), ty - length * math.sin(a)
    px, py = -math.sin(a) * width / 2.0, math.cos(a) * width / 2.0
    return poly([(tx, ty), (bx + px, by + py), (bx - px, by - py)])


# ---------------------------------------------------------------- text

@lru_cache(maxsize=None)
def text_mask(text, font, size, kerning=0.0):
    """Coverage of `text` rendered by ImageMagick: (width, height, list of 0..1 values)."""
    if text.startswith("@") or "%" in text:
        raise ValueError("text with @ or % is read specially by ImageMagick: %r" % text)
    cmd = ["convert", "-background", "black", "-fill", "white", "-font", font,
           "-pointsize", "%g" % size]
    if kerning:
        cmd += ["-kerning", "%g" % kerning]
    # label: reads backslash escapes; double them so a backslash stays a backslash
    cmd += ["label:" + text.replace("\\", "\\\\"), "-depth", "8", "pgm:-"]
    data = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    raw = data[pos:pos + w * h]
    return w, h, [v / maxval for v in raw]


def ink_box(mask):
    w, h, vals = mask
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if vals[y * w + x] > 0.2:
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0, 0, w, h
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


# ---------------------------------------------------------------- canvas

class Canvas:
    """RGBA pixels with straight alpha, colour channels 0..255, alpha 0..1."""

    def __init__(self, w, h, color=(0, 0, 0), alpha=1.0):
        self.w, self.h = w, h
        self.px = [color[0], color[1], color[2], alpha] * (w * h)

    def copy(self):
        c = Canvas(0, 0)
        c.w, c.h, c.px = self.w, self.h, list(self.px)
        return c

    def get(self, x, y):
        i = (y * self.w + x) * 4
        return tuple(self.px[i:i + 4])

    def set(self, x, y, c, a=1.0):
        i = (y * self.w + x) * 4
        self.px[i:i + 4] = [c[0], c[1], c[2], a]

    def over(self, x, y, c, a):
        if a <= 0.0:
            return
        p = self.px
        i = (y * self.w + x) * 4
        da = p[i + 3]
        k = da * (1.0 - a)
        oa = a + k
        if oa <= 0.0:
            return
        p[i] = (c[0] * a + p[i] * k) / oa
        p[i + 1] = (c[1] * a + p[i + 1] * k) / oa
        p[i + 2] = (c[2] * a + p[i + 2] * k) / oa
        p[i + 3] = oa

    def _span(self, bbox):
        x0, y0, x1, y1 = bbox
        return (max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1),
                min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1))

    def fill(self, shape, color, opacity=1.0, clip=None):
        """Paint the shape with a colour or a function (x, y) -> colour."""
        x0, y0, x1, y1 = self._span(shape.bbox)
        if clip:
            x0, y0 = max(x0, clip[0]), max(y0, clip[1])
            x1, y1 = min(x1, clip[2]), min(y1, clip[3])
        fn = shape.fn
        dyn = callable(color)
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                a = 0.5 - fn(x + 0.5, cy)
                if a <= 0.0:
                    continue
                if a > 1.0:
                    a = 1.0
                self.over(x, y, color(x + 0.5, cy) if dyn else color, a * opacity)

    def fill_rect(self, x0, y0, x1, y1, color, opacity=1.0):
        dyn = callable(color)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.over(x, y, color(x + 0.5, y + 0.5) if dyn else color, opacity)

    def shadow(self, shape, spread, color=(0, 20, 50), strength=0.25, dx=0, dy=1, clip=None):
        """A soft drop shadow outside `shape`, fading over `spread` pixels."""
        s = shape.shift(dx, dy)
        x0, y0, x1, y1 = self._span(s.grow(spread).bbox)
        if clip:
            x0, y0 = max(x0, clip[0]), max(y0, clip[1])
            x1, y1 = min(x1, clip[2]), min(y1, clip[3])
        fn = s.fn
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = fn(x + 0.5, y + 0.5)
                if d < 0.0 or d > spread:
                    continue
                t = 1.0 - d / spread
                self.over(x, y, color, strength * t * t)

    def text(self, x, y, text, font, size, color, anchor="lt", opacity=1.0, kerning=0.0):
        """Draw text. anchor: l/c/r horizontally (label box) then t (label box top)
        or m (ink centred on y) vertically. Returns the ink box drawn."""
        mask = text_mask(text, font, size, kerning)
        w, h, vals = mask
        ix0, iy0, ix1, iy1 = ink_box(mask)
        if anchor[0] == "c":
            x -= (ix0 + ix1) / 2.0
        elif anchor[0] == "r":
            x -= ix1
        if anchor[1] == "m":
            y -= (iy0 + iy1) / 2.0
        x, y = int(round(x)), int(round(y))
        for j in range(h):
            ty = y + j
            if ty < 0 or ty >= self.h:
                continue
            for i in range(w):
                a = vals[j * w + i]
                tx = x + i
                if a > 0.0 and 0 <= tx < self.w:
                    self.over(tx, ty, color, a * opacity)
        return x + ix0, y + iy0, x + ix1, y + iy1

    def crop(self, x, y, w, h):
        c = Canvas(w, h)
        for j in range(h):
            src = ((y + j) * self.w + x) * 4
            c.px[j * w * 4:(j + 1) * w * 4] = self.px[src:src + w * 4]
        return c

    def paste(self, img, x, y, keep=None):
        """Copy img onto this canvas at (x, y); keep(rgb) -> False leaves a pixel out."""
        for j in range(img.h):
            for i in range(img.w):
                tx, ty = x + i, y + j
                if not (0 <= tx < self.w and 0 <= ty < self.h):
                    continue
                r, g, b, a = img.get(i, j)
                if keep is not None and not keep(rgb8((r, g, b))):
                    continue
                self.over(tx, ty, (r, g, b), a)

    def scale_nearest(self, k):
        c = Canvas(self.w * k, self.h * k)
        for y in range(c.h):
            for x in range(c.w):
                c.set(x, y, self.get(x // k, y // k)[:3], self.get(x // k, y // k)[3])
        return c

    def rgb8(self):
        """Opaque 8-bit rows (alpha ignored)."""
        p = self.px
        out = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                i = (y * self.w + x) * 4
                row.append(rgb8((p[i], p[i + 1], p[i + 2])))
            out.append(row)
        return out


def rgb8(c):
    return tuple(int(clamp(round(v), 0, 255)) for v in c[:3])


# ---------------------------------------------------------------- writers

def write_bmp(path, rows):
    """24-bit uncompressed bottom-up BMP from rows of (r, g, b)."""
    h = len(rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - w * 3)
        body += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(body))


def read_bmp(path):
    """Rows of (r, g, b) from a 24-bit uncompressed BMP written by write_bmp."""
    with open(path, "rb") as f:
        data = f.read()
    off = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h):
        base = off + (h - 1 - y) * stride
        rows.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x])
                     for x in range(w)])
    return rows


def write_png(path, rows):
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px[:3])

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_ico(path, images):
    """An icon file with one 32-bit (alpha) image per canvas; every canvas is square."""
    entries = []
    blobs = []
    for img in images:
        s = img.w
        xor = bytearray()
        mask_stride = ((s + 31) // 32) * 4
        andmask = bytearray()
        for y in reversed(range(s)):
            bits = bytearray(mask_stride)
            for x in range(s):
                r, g, b, a = img.get(x, y)
                a8 = int(clamp(round(a * 255), 0, 255))
                if a8 == 0:
                    r = g = b = 0
                r, g, b = rgb8((r, g, b))
                xor += bytes((b, g, r, a8))
                if a8 < 128:
                    bits[x // 8] |= 0x80 >> (x % 8)
            andmask += bits
        info = struct.pack("<IiiHHIIiiII", 40, s, s * 2, 1, 32, 0, len(xor) + len(andmask),
                           0, 0, 0, 0)
        blobs.append(info + bytes(xor) + bytes(andmask))
        entries.append(s)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, blob in zip(entries, blobs):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(bytes(out))
