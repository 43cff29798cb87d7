#!/usr/bin/python3
"""Model of the pictures of the labelled, selector, split-bar, folder-arrow,
pick-box, parameter-label, symbol, histogram, axis, ramp and overlap looks,
written from their written rules with numpy and not from the C++ code.

    look_model.py SOURCE_DIR PICTURE.ppm CASES.txt

PICTURE.ppm (or .png) is the window (rows from the top); the look rules use pixels
with y upward from the lower-left corner. Each line of CASES.txt is one
look: its kind, then key=value words (x, y, w, h its rectangle; colours as
"r,g,b" floats 0..1, or "@Name" for a standard colour read from the
resource and colour files). For each case the model builds the expected picture
of the pixels it can tell (text glyphs and anti-aliased edges excepted)
and compares. Prints one line per check; exits 1 when any fails.
"""
import math
import sys

import numpy as np
from PIL import Image

TOL = 2


def byte(c):
    return np.array([int(math.floor(v * 255 + 0.5)) for v in c])


SRC = "."

# The standard colours' resource names and the names they fall back to
# when data/config/resources does not give them.
STANDARD = {"ForegroundColor": "black", "BackgroundColor": "grey50",
            "ButtonColor": "grey75", "MenuBarColor": "grey75",
            "SliderThumbColor": "grey75", "OffArrowColor": "grey30"}


def resource(name):
    try:
        with open(SRC + "/data/config/resources") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError:
        pass
    return STANDARD[name]


def colour(text):
    """"r,g,b" floats, or "@Name" for a standard colour of the resources."""
    if text.startswith("@"):
        name = resource(text[1:])
        with open(SRC + "/data/config/Kelvo.ini") as f:
            for line in f:
                w = line.split()
                if len(w) == 4 and w[0].lower() == name.lower():
                    return tuple(int(c) / 255.0 for c in w[1:])
        raise SystemExit("no colour " + name)
    return tuple(float(v) for v in text.split(","))


def named(src, name):
    """A colour of the colour-name table: the name as written, else in
    lower case (the table spells some names only so)."""
    for want in (name, name.lower()):
        with open(src + "/data/config/Kelvo.ini") as f:
            for line in f:
                w = line.split()
                if len(w) == 4 and w[0] == want:
                    return tuple(int(c) / 255.0 for c in w[1:])
    raise SystemExit("no colour " + name)


def lerp(a, b, t):
    return tuple(x * (1 - t) + y * t for x, y in zip(a, b))


class Picture:
    def __init__(self, path):
        self.img = np.asarray(Image.open(path).convert("RGB")).astype(int)
        self.H = self.img.shape[0]

    def at(self, x, y):
        return self.img[self.H - 1 - y, x]


class Checker:
    def __init__(self, pic):
        self.pic = pic
        self.bad = 0

    def report(self, ok, what):
        self.bad += not ok
        print("ok" if ok else "FAIL", what)

    def pixels(self, name, expected):
        """expected: dict (x, y) -> rgb bytes; all must match."""
        wrong = [(p, tuple(self.pic.at(*p)), tuple(e))
                 for p, e in expected.items()
                 if np.max(np.abs(self.pic.at(*p) - e)) > TOL]
        self.report(not wrong, "%s: %d pixels, %d differ %s" %
                    (name, len(expected), len(wrong), wrong[:4]))

    def some(self, name, points, pred):
        hit = [p for p in points if pred(self.pic.at(*p))]
        self.report(bool(hit), "%s: %d of %d" % (name, len(hit), len(points)))


def box(x0, y0, x1, y1):
    """Pixels of the inclusive rectangle."""
    return [(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]


def ring(x0, y0, x1, y1):
    """Perimeter pixels without the corners (line loops may miss them)."""
    pts = [(x, y0) for x in range(x0 + 1, x1)] + \
          [(x, y1) for x in range(x0 + 1, x1)]
    pts += [(x0, y) for y in range(y0 + 1, y1)] + \
           [(x1, y) for y in range(y0 + 1, y1)]
    return pts


def differs(c):
    return lambda px: np.max(np.abs(px - c)) > TOL


def tri_distance(p, tri):
    """Signed distance of p from the triangle's edges: > 0 inside."""
    (ax, ay), (bx, by), (cx, cy) = tri
    area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
    s = 1 if area > 0 else -1
    d = []
    for (ux, uy), (vx, vy) in (((ax, ay), (bx, by)), ((bx, by), (cx, cy)),
                               ((cx, cy), (ax, ay))):
        ex, ey = vx - ux, vy - uy
        d.append(s * (ex * (p[1] - uy) - ey * (p[0] - ux)) /
                 math.hypot(ex, ey))
    return min(d)


def labeled(ck, a, name):
    x, y, w, h, b = (int(a[k]) for k in "x y w h b".split())
    fill, sub = byte(colour(a["fill"])), byte(colour(a["sub"]))
    placement, square = int(a["placement"]), int(a["square"])
    subw, subh = int(a.get("subw", 0)), int(a.get("subh", 0))
    tw, th = int(a.get("tw", 0)), int(a.get("th", 0))  # the text's own size
    ix, iy, iw, ih = x + b, y + b, w - 2 * b, h - 2 * b
    if placement & 6:
        sw = subw or iw
        sh = subh or (sw if square else ih - th)
        bx = ix + (iw - sw) // 2
        by = iy if placement & 4 else iy + ih - sh
        tx, ty, tw, th = ix, (iy + sh if placement & 4 else iy), iw, ih - sh
    else:
        sh = subh or ih
        sw = subw or (sh if square else iw - tw)
        by = iy + (ih - sh) // 2
        bx = ix if placement & 16 else ix + iw - sw
        tx, ty, tw, th = (ix + sw if placement & 16 else ix), iy, iw - sw, ih
    inside = box(bx, by, bx + sw - 1, by + sh - 1)
    ck.pixels(name + " second look at %s" % ((bx, by, sw, sh),),
              {p: sub for p in inside})
    rest = [p for p in box(ix, iy, ix + iw - 1, iy + ih - 1)
            if p not in set(inside)]
    if int(a.get("text", 0)):
        ck.pixels(name + " no second look outside its box",
                  {p: fill for p in rest
                   if np.max(np.abs(ck.pic.at(*p) - sub)) <= TOL})
        ck.some(name + " text drawn in the text box",
                box(tx, ty, tx + tw - 1, ty + th - 1), differs(fill))
    else:
        ck.pixels(name + " fill elsewhere", {p: fill for p in rest})


def selector(ck, a, name):
    x, y, w, h, b = (int(a[k]) for k in "x y w h b".split())
    fill, arrow = byte(colour(a["fill"])), byte(colour(a["arrow"]))
    ix, iy, iw, ih = x + b, y + b, w - 2 * b, h - 2 * b
    ax, ay = ix + iw - 10, iy + ih // 2 - 5
    tri = [(ax, ay), (ax, ay + 10), (ax + 5, ay + 5)]
    inner, outer = {}, {}
    for p in box(ax, iy, ix + iw - 1, iy + ih - 1):
        d = tri_distance((p[0] + 0.5, p[1] + 0.5), tri)
        if d > 0.75:
            inner[p] = arrow
        elif d < -0.75:
            outer[p] = fill
    ck.pixels(name + " arrow", inner)
    ck.pixels(name + " nothing else right of the text box", outer)
    ck.some(name + " text drawn left of the arrow",
            box(ix, iy, ax - 1, iy + ih - 1), differs(fill))


def splitbar(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    grip, factor = int(a["grip"]), int(a["factor"])
    fill = byte(colour(a["fill"]))
    across = w > h
    length, thick = (w, h) if across else (h, w)
    if grip:
        L = min(length, thick * factor)
        start = (length - L) // 2
        along = lambda p: (p[0] - x) if across else (p[1] - y)
        pts = box(x, y, x + w - 1, y + h - 1)
        # The grip's bevel is a line strip through pixel corners: its edges
        # may fall one pixel either way.
        ck.pixels(name + " plain outside the %d-pixel grip at %d" % (L, start),
                  {p: fill for p in pts
                   if not start - 1 <= along(p) <= start + L})
        for edge in (start, start + L - 1):
            ck.some(name + " grip edge at %d (one pixel either way)" % edge,
                    [p for p in pts if abs(along(p) - edge) <= 1],
                    differs(fill))

    else:
        pts = box(x, y, x + w - 1, y + h - 1)
        mid = (lambda p: p[1] == y + h // 2) if across else \
              (lambda p: p[0] == x + w // 2)
        ck.pixels(name + " plain off the line", {p: fill for p in pts
                                                 if not mid(p)})
        line = [p for p in pts if mid(p)]
        ck.report(all(differs(fill)(ck.pic.at(*p)) for p in line),
                  name + " line along the bar (%d pixels)" % len(line))


def folder(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    fg, ground = byte(colour(a["fg"])), byte(colour(a["ground"]))
    angle = math.radians(270 if int(a["pressed"]) else 0)
    s = int(math.floor(min(w, h) * 0.9 + 0.5))
    n = s - 1
    cx, cy = x + w / 2.0, y + h / 2.0
    local = [(n / 4 - n / 2, -n / 2), (n / 4 - n / 2, n / 2),
             (3 * n / 4 - n / 2, 0)]
    tri = [(cx + px * math.cos(angle) - py * math.sin(angle),
            cy + px * math.sin(angle) + py * math.cos(angle))
           for px, py in local]
    inner, outer = {}, {}
    for p in box(x, y, x + w - 1, y + h - 1):
        d = tri_distance((p[0] + 0.5, p[1] + 0.5), tri)
        if d > 1.5:
            inner[p] = fg
        elif d < -1.5:
            outer[p] = ground
    ck.pixels(name + " triangle", inner)
    ck.pixels(name + " around it", outer)


def pickbox(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    xor = byte(colour(a["xor"]))
    g1, g2, split = byte(colour(a["g1"])), byte(colour(a["g2"])), int(a["split"])
    ground = lambda p: g1 if p[0] < split else g2
    x1, x2 = (x + w - 1, x) if w < 0 else (x, x + w - 1)
    y1, y2 = (y + h - 1, y) if h < 0 else (y, y + h - 1)
    x1, x2, y1, y2 = min(x1, x2), max(x1, x2), min(y1, y2), max(y1, y2)
    ck.pixels(name + " outline is the ground xor the colour",
              {p: np.bitwise_xor(ground(p), xor) for p in ring(x1, y1, x2, y2)})
    ck.pixels(name + " inside untouched",
              {p: ground(p) for p in box(x1 + 1, y1 + 1, x2 - 1, y2 - 1)})


def parmlabel(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    fg, bg = colour(a["fg"]), colour(a["bg"])
    pressed, disabled = int(a["pressed"]), int(a["disabled"])
    frame = byte(lerp(fg, bg, 0.7) if disabled else fg)
    ck.pixels(name + " outer frame", {p: frame for p in ring(x, y, x + w - 1,
                                                             y + h - 1)})
    second = ring(x + 1, y + 1, x + w - 2, y + h - 2)
    ck.pixels(name + (" second frame" if pressed else " no second frame"),
              {p: frame if pressed else byte(bg) for p in second})
    ck.pixels(name + " fill inside", {p: byte(bg) for p in
                                      box(x + 2, y + 2, x + w - 3, y + h - 3)})


def symbol_size(minimum):
    s = minimum - 2
    if s >= 14:
        s = int(s * 0.7)
    elif s >= 10:
        s = 9
    t = max(1, int(math.floor(s * 0.25 + 0.5)))
    return s, t


def symbol(ck, a, name):
    x, y, w, h, b = (int(a[k]) for k in "x y w h b".split())
    fg, fill = byte(colour(a["fg"])), byte(colour(a["fill"]))
    kind = a["name"].lower()
    iw, ih = w - 2 * b, h - 2 * b
    cx, cy = x + b + iw // 2, y + b + ih // 2
    s, t = symbol_size(min(iw, ih))
    if "s" in a:
        ck.report((s, t) == (int(a["s"]), int(a["t"])),
                  name + " size %d stroke %d" % (s, t))

    def bars(ox, oy):
        # A bar of length L and thickness T centred on c starts at c - L//2.
        pts = set()
        if kind in ("plus", "minus"):
            pts |= set(box(ox - s // 2, oy - t // 2, ox - s // 2 + s - 1,
                           oy - t // 2 + t - 1))
        if kind == "plus":
            pts |= set(box(ox - t // 2, oy - s // 2, ox - t // 2 + t - 1,
                           oy - s // 2 + s - 1))
        return pts

    shape, shade = bars(cx, cy), bars(cx + 1, cy - 1) if t >= 3 else set()
    grey = byte((0.9, 0.9, 0.9))
    want = {}
    # A bevelled frame is a line strip through pixel corners and may fall
    # on the inner box's outermost pixels: those are not compared.
    e = 1 if b else 0
    for p in box(x + b + e, y + b + e, x + b + iw - 1 - e, y + b + ih - 1 - e):
        want[p] = fg if p in shape else grey if p in shade else fill
    ck.pixels(name + " %s s=%d t=%d%s" % (kind, s, t,
                                          " embossed" if shade else ""), want)


def histogram(ck, src, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    values = [int(v) for v in a["values"].split(",")] if a["values"] else []
    fill = byte(colour(a["fill"]))
    bar = byte(named(src, "LightGoldenrod"))
    lo, hi = (min(values), max(values)) if values else (0, 0)
    if lo * hi > 0:
        if lo > 0:
            lo = 0
        else:
            hi = 0
    if not values or (lo == 0 and hi == 0):
        lo, hi = 0, 1
    print(name, "range", lo, hi)
    n = len(values)
    want = {}
    for p in box(x, y, x + w - 1, y + h - 1):
        px, py = p[0] + 0.5, p[1] + 0.5
        i = int((px - x) * n / w) if n else 0
        y0 = y + (0 - lo) / (hi - lo) * h
        if n == 0:
            want[p] = fill
            continue
        x0, x1 = x + i * w / n, x + (i + 1) * w / n
        if px < x0 + 2 or px > x1 - 2:
            continue
        if values[i] == 0:
            # A zero bar is only its outline: a line along the zero level.
            if abs(py - y0) > 2:
                want[p] = fill
            continue
        y1 = y + (values[i] - lo) / (hi - lo) * h
        ya, yb = min(y0, y1), max(y0, y1)
        if px < x0 + 2 or px > x1 - 2:
            continue
        if ya + 2 < py < yb - 2:
            want[p] = bar
        elif py < ya - 2 or py > yb + 2:
            want[p] = fill
    ck.pixels(name + " bars of %s" % values, want)


def axis(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    low, high = float(a["low"]), float(a["high"])
    ticks, decimals = int(a["ticks"]), int(a["decimals"])
    border, text_h = int(a["border"]), int(a["texth"])
    labels = a["labels"].split("|")
    intervals = max(1, ticks - 1)
    rng = high - low
    scale = 10.0 ** decimals
    want_labels, xs = [], []
    width = w - 2 * border
    for i in range(intervals + 1):
        v = math.floor((i * rng / intervals + low) * scale + 0.5) / scale
        want_labels.append("%.*f" % (decimals, v) if decimals >= 1 else
                           "%d" % math.floor(v + 0.5))
        xs.append(x + border + int(math.floor((v - low) / rng * width + 0.5)))
    ck.report(labels == want_labels,
              name + " labels %s, model %s" % (labels, want_labels))
    tick_base, tick_h = y + text_h + 1, h - text_h - 1
    rows = [tick_base + 1, tick_base + tick_h - 2]
    black = np.array([0, 0, 0])
    lit = [(tx, r) for tx in xs for r in rows]
    ck.report(all(differs(black)(ck.pic.at(*p)) for p in lit),
              name + " ticks at columns %s" % xs)
    gaps = {((u + v) // 2, r): black for u, v in zip(xs, xs[1:]) for r in rows}
    ck.pixels(name + " nothing between ticks", gaps)


def ramp(ck, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    b = int(a["b"])
    keys = [tuple(float(v) for v in k.replace(":", ",").split(","))
            for k in a["keys"].split(";")]
    current = int(a["current"])
    sx, sy, sw, sh = x + b, y + b, w - 2 * b, h - 2 * b
    # A strip at least as wide as high runs along x, else along y (from the
    # bottom up); the alpha quarter is the top one or the right one, and the
    # markers sit on the other side: top quarter across x, left along y.
    upright = sh > sw
    n = sh if upright else sw
    thick = sw if upright else sh
    q = thick // 4
    depth = max(1, thick // 4)
    (p0, *c0), (p1, *c1) = keys

    def at(t):
        return [u + (v - u) * (t - p0) / (p1 - p0) for u, v in zip(c0, c1)]

    def pixel(along, across):
        return (sx + across, sy + along) if upright else (sx + along, sy + across)

    marks = []
    for k, (p, *_) in enumerate(keys):
        c = int(math.floor(n * p))
        if c <= 3 - b:
            c += 3 - b
        elif c >= n + b - 3:
            c += b - 3
        marks.append((k, c))
    print(name, "marker centres", [c for _, c in marks])
    in_mark = set()
    want = {}
    for k, c in marks:
        if upright:
            x1, x2, y1, y2 = sx, sx + depth - 1, sy + c - 3, sy + c + 2
        else:
            x1, x2, y1, y2 = sx + c - 3, sx + c + 2, sy + sh - depth, sy + sh - 1
        edge = 0.0 if k == current else 1.0
        for p in ring(x1, y1, x2, y2):
            want[p] = byte((edge,) * 3)
        for p in box(x1 + 1, y1 + 1, x2 - 1, y2 - 1):
            want[p] = byte((1 - edge,) * 3)
        in_mark |= set(box(x1, y1, x2, y2))
    for i in range(n):
        rgba = at(i / (n - 1))
        for j in range(thick):
            p = pixel(i, j)
            if p in in_mark:
                continue
            # Across a horizontal strip the alpha quarter is the top one;
            # across an upright one the right one.
            colour = j < thick - q
            want[p] = byte(rgba[:3]) if colour else byte((rgba[3],) * 3)
    ck.pixels(name + " %d %s and markers" % (n, "rows" if upright else "columns"), want)


def overlap(ck, src, a, name):
    x, y, w, h = (int(a[k]) for k in "x y w h".split())
    left = int(a["left"]) if "left" in a else 0
    over = int(a["overlap"]) if "overlap" in a else 1
    right = int(a["right"]) if "right" in a else 0
    total = int(a["total"]) if "total" in a else left + over + right
    colours = [byte(named(src, c)) for c in
               ("HoneyDew4", "SandyBrown", "LightGoldenrodYellow",
                "DarkGoldenrod")]
    segs = []
    at, end = x, x + w
    if total > 0:
        if left > 0:
            sw = w if left > total else int(math.floor(left / total * w + 0.5))
            segs.append((at, sw, 1))
            at += sw
        if at < end and over > 0:
            sw = min(int(math.floor(over / total * w + 0.5)), end - at)
            segs.append((at, sw, 2))
            at += sw
        if at < end and right >= 1:
            sw = min(int(math.floor(right / total * w + 0.5)), end - at)
            segs.append((at, sw, 3))
            at += sw
    print(name, "segments", [(s[0] - x, s[1]) for s in segs])
    want = {}
    for px in range(x, x + w):
        c = colours[0]
        for sx, sw, k in segs:
            if sx <= px < sx + sw:
                c = colours[k]
        for py in (y, y + 1):
            want[(px, py)] = c
    ck.pixels(name + " segment colours along the bottom", want)
    # Each segment carries its count as text: left-justified in the first,
    # centred in the overlap, right-justified in the last. The text's
    # pixels (those differing from the segment's colour) must lie in the
    # left half, about the middle, or in the right half of the segment.
    for sx, sw, k in segs:
        if sw < 30:
            continue
        inside = box(sx + 1, y + 2, sx + sw - 2, y + h - 3)
        xs = [p[0] for p in inside if differs(colours[k])(ck.pic.at(*p))]
        what = name + " text of segment %d at %s" % (k, (sx - x, sw))
        if not xs:
            ck.report(False, what + ": none drawn")
            continue
        lo, hi, mid = min(xs), max(xs), sx + sw / 2.0
        if k == 1:
            ok = hi < mid
        elif k == 3:
            ok = lo > mid
        else:
            ok = abs((lo + hi) / 2.0 - mid) <= 2
        ck.report(ok, what + ": text over x %d..%d" % (lo - x, hi - x))


def main():
    global SRC
    src, picture, cases = sys.argv[1:4]
    SRC = src
    ck = Checker(Picture(picture))
    with open(cases) as f:
        for number, line in enumerate(f):
            words = line.split()
            if not words:
                continue
            kind = words[0]
            a = dict(wd.split("=", 1) for wd in words[1:])
            name = "%s %d" % (a.get("tag", kind), number)
            if kind == "histogram":
                histogram(ck, src, a, name)
            elif kind == "overlap":
                overlap(ck, src, a, name)
            else:
                globals()[kind](ck, a, name)
    sys.exit(1 if ck.bad else 0)


main()
