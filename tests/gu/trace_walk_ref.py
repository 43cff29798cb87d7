#!/usr/bin/python3
"""The image tracer written out step by step from its description, for the
tests to compare whole traces with.

  trace_walk_ref.py RAW THRESHOLD RESAMPLE STEP SMOOTH CORNER DELBORDER BORDWIDTH

RAW holds "W H\\n" and then one grey byte per pixel, row 0 first. Prints one
block per polygon in the order the tracer appends them:
"poly CLOSED COUNT" followed by COUNT lines "x y", the vertex positions in
the output (centred, longer side 1).
"""
import math
import sys

MOVES = [
    [(-1, 0, 1, 0), (0, -1, 0, 0), (0, 0, 1, 1)],
    [(0, 1, 1, 1), (0, 1, 0, 1), (-1, 1, 1, 0)],
    [(0, 0, 0, 1), (-1, 0, 1, 0), (0, -1, 0, 0)],
    [(1, -1, 0, 0), (1, 0, 1, 1), (1, 0, 0, 1)],
]


def pseudo_angle(dx, dy):
    ax, ay = abs(dx), abs(dy)
    hi = max(ax, ay)
    if hi == 0:
        return float("nan")  # 0 / 0: no direction, never a corner
    r = min(ax, ay) / hi
    if r <= 0.5773502:
        f = r * 1.1547006767585195
    else:
        f = (r - 0.5773502) * 0.7886750054852347 + 0.6666666666666666
    a = f if ax > ay else 2 - f
    if dx < 0:
        a = 4 - a
    if dy < 0:
        a = 8 - a
    return a


class Tracer:
    def __init__(self, img, w, h, p):
        self.w, self.h, self.p = w, h, p
        self.t = p["threshold"]
        self.scale = 1.0 / max(w, h)
        self.hw, self.hh = w * 0.5, h * 0.5
        b = p["bordwidth"]
        self.box = (b, b, w - b, h - b)
        v = [[img[y * w + x] for x in range(w)] for y in range(h)]
        e = v[0][0]
        for x in range(w):
            v[0][x] = v[h - 1][x] = e
        for y in range(h):
            v[y][0] = v[y][w - 1] = e
        self.v = v
        self.f = [[0] * w for _ in range(h)]
        for y in range(1, h):
            for x in range(1, w):
                below = v[y][x] < self.t
                if below != (v[y][x - 1] < self.t):
                    self.f[y][x] |= 1
                if below != (v[y - 1][x] < self.t):
                    self.f[y][x] |= 2
        self.polys = []

    def marked(self, x, y, typ):
        if not (0 <= x < self.w and 0 <= y < self.h):
            return False
        return bool(self.f[y][x] & (2 if typ else 1))

    def crossing(self, s):
        x, y, typ, _ = s
        fx, fy = x + 0.5, y + 0.5
        val = self.v[y][x]
        n = self.v[y - 1][x] if typ else self.v[y][x - 1]
        if (val < self.t) != (n < self.t):
            d = (val - self.t) / (n - val)
            if typ:
                fy += d
            else:
                fx += d
        return fx, fy

    def advance(self, s):
        x, y, typ, d = s
        for dx, dy, nt, nd in MOVES[d + 2 * typ]:
            if self.marked(x + dx, y + dy, nt):
                return (x + dx, y + dy, nt, nd)
        return None

    def run(self):
        if self.h < 2:
            return
        for y in range(1, self.h):
            for x in range(1, self.w):
                if not self.f[y][x] & 1:
                    continue
                start = (x, y, 0, 1 if self.v[y][x] < self.t else 0)
                s = start
                raw = [self.crossing(s)]
                while True:
                    s = self.advance(s)
                    if s is None:
                        break
                    self.f[s[1]][s[0]] &= ~(2 if s[2] else 1)
                    raw.append(self.crossing(s))
                    if s == start:
                        break
                self.process(raw)
                self.f[y][x] &= ~1

    def inside(self, q):
        b = self.box
        return q[0] >= b[0] and q[1] >= b[1] and q[0] <= b[2] and q[1] < b[3]

    def process(self, raw):
        n = len(raw)
        if not self.p["delborder"] or n < 1:
            self.emit(raw, True)
            return
        ins = [self.inside(q) for q in raw]
        if all(ins):
            self.emit(raw, True)
            return
        first_out = ins.index(False)
        i, covered = first_out, 0
        while covered < n:
            while covered < n and not ins[i]:
                i = (i + 1) % n
                covered += 1
            if covered >= n:
                break
            run = []
            while covered < n and ins[i]:
                run.append(raw[i])
                i = (i + 1) % n
                covered += 1
            self.emit(run, False)

    def emit(self, pts, closed):
        if self.p["resample"] > 0:
            pts = self.resample(pts, closed)
        if self.p["smooth"]:
            pts = self.simplify(pts)
        self.make(pts, closed)

    def resample(self, pts, closed):
        count = len(pts)
        if count < 1:
            return []
        segs = count if closed else count - 1
        lens = []
        for i in range(segs):
            a, b = pts[i], pts[(i + 1) % count]
            lens.append(math.hypot((b[0] - a[0]) * self.scale,
                                   (b[1] - a[1]) * self.scale))
        total = sum(lens)
        step = self.p["step"]
        if step == 0 or count / step > 1000000:
            spacing = total / count * count * 1e-6
        else:
            spacing = total / count * step
        if abs(spacing) < 1e-5 or spacing < 0 or total <= 4 * spacing:
            return []
        out = [pts[0]]
        k = 1
        while k * spacing < total:
            at = k * spacing
            start, i = 0.0, 0
            while i < segs - 1 and start + lens[i] <= at:
                start += lens[i]
                i += 1
            a, b = pts[i], pts[(i + 1) % count]
            u = (at - start) / lens[i] if lens[i] > 0 else 0.0
            out.append((a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u))
            k += 1
        return out

    def corners(self, pts):
        count = len(pts)
        c = [0] * count
        at = lambda i: 0 if i >= count else i
        for k in range(1, count + 1):
            p0, p1 = pts[at(k - 1)], pts[at(k)]
            q0, q1 = pts[at(k + 1)], pts[at(k + 2)]
            a = pseudo_angle(p1[0] - p0[0], p1[1] - p0[1])
            b = pseudo_angle(q1[0] - q0[0], q1[1] - q0[1])
            d = abs(a - b)
            if d > 4:
                d = 8 - d
            if d > self.p["corner"]:
                c[at(k)] = 1
                c[at(k + 1)] = 1
        return c

    def reach(self, i, s, c, pts):
        count = len(pts)
        j = i
        for m in range(1, s + 1):
            j += 1
            if m < s:
                if j >= count - 1 or c[j]:
                    return -1
            elif j >= count:
                j = 0
        if s == 1:
            return j
        cx, cy = pts[j][0] - pts[i][0], pts[j][1] - pts[i][1]
        ln = math.hypot(cx, cy)
        if not ln > 1e-5:
            return -1
        last = count - 1 if j == 0 else j - 1
        for k in range(i + 1, last + 1):
            px, py = pts[k][0] - pts[i][0], pts[k][1] - pts[i][1]
            if abs(px * cy - py * cx) / ln > 1.5 * self.scale:
                return -1
        return j

    def simplify(self, pts):
        if not pts:
            return []
        c = self.corners(pts)
        out = [pts[0]]
        i = 0
        while True:
            last, nxt = -1, -1
            s = 1
            while True:
                j = self.reach(i, s, c, pts)
                if j == 0:
                    break
                if j == -1:
                    nxt = last
                    break
                if c[j]:
                    nxt = j
                    break
                last = j
                s += 1
            if nxt < 0:
                return out
            out.append(pts[nxt])
            i = nxt

    def make(self, pts, closed):
        if len(pts) < (3 if closed else 2):
            return
        self.polys.append((closed, [((x - self.hw) * self.scale,
                                     (y - self.hh) * self.scale)
                                    for x, y in pts]))


def main():
    raw = sys.argv[1]
    with open(raw, "rb") as f:
        head = f.readline().split()
        w, h = int(head[0]), int(head[1])
        img = list(f.read(w * h))
    a = sys.argv[2:]
    p = {"threshold": int(a[0]), "resample": int(a[1]), "step": float(a[2]),
         "smooth": int(a[3]), "corner": float(a[4]), "delborder": int(a[5]),
         "bordwidth": int(a[6])}
    t = Tracer(img, w, h, p)
    t.run()
    for closed, pts in t.polys:
        print("poly %d %d" % (1 if closed else 0, len(pts)))
        for x, y in pts:
            print("%.7f %.7f" % (x, y))


if __name__ == "__main__":
    main()
