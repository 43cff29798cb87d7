#!/usr/bin/python3
# Tracing a polygon face onto the plane patch z = 0 over [0, 1]^2 (u = x,
# v = y) along a vector, written from the tracking rules alone (not the C++):
# two tracks (along the direction and against it), each with a current
# polygon, a first polygon on a closed face, a continuity flag, a start index
# and the last orientation; ends are refined by halving between samples,
# pieces are joined across the tracks and ends carried onto the domain edge.
#
# Input, one case per line:
#   case closed divisions gap dx dy dz flipAt bothSides n x y z ...
# Output per case c (counted from 0): "case c N C" (polygons, completed),
# then per polygon k "poly c.k closed count u v u v ...".
import math
import sys

TINY = 1.1754944e-38


class Poly:
    def __init__(self, u, v):
        self.pts = [(u, v, 0.0, 1.0)]
        self.closed = False
        self.alive = True


def same_uv(p, u, v):
    return (abs(p[0] - u) <= 1e-5 and abs(p[1] - v) <= 1e-5 and -1e-5 < p[2] < 1e-5
            and 0.99999 < p[3] < 1.00001)


def same4(a, b):
    return all(abs(a[k] - b[k]) <= 1e-5 for k in range(4))


def dist(a, u, v):
    return math.hypot(a[0] - u, a[1] - v)


class Track:
    def __init__(self, d, near, closed):
        self.cur = None
        self.first = None
        self.cont = 1 if closed else 0
        self.start = -2
        self.orient = 0.0
        self.dir = d
        self.near = near


class Tracer:
    def __init__(self, verts, closed, divisions, gap, d, flip_at, both):
        self.verts = verts
        self.closed = closed
        self.div = divisions
        self.gap = gap
        self.flip_at = flip_at
        self.both = both
        self.polys = []
        self.completed = 0
        self.fw = Track(d, 0.0, closed)
        self.bw = Track(tuple(-c for c in d), TINY, closed)

    # The polygon face: vertex k at parameter k, straight between.
    def eval(self, r):
        n = len(self.verts)
        i = int(math.floor(r))
        t = r - i
        if self.closed:
            a, b = self.verts[i % n], self.verts[(i + 1) % n]
        else:
            if i >= n - 1:
                i, t = n - 2, 1.0
            a, b = self.verts[i], self.verts[i + 1]
        return tuple(a[c] + (b[c] - a[c]) * t for c in range(3))

    def samples(self):
        n = len(self.verts)
        spans = n if self.closed else n - 1
        out = []
        for s in range(spans):
            for k in range(self.div + 1):
                out.append(self.eval(s + k / (self.div + 1)))
        if not self.closed:
            out.append(self.verts[-1])
        return out

    def param(self, i):
        return i / (self.div + 1)

    def ray(self, p, d, near):
        if d[2] == 0:
            return None
        t = -p[2] / d[2]
        if not (t >= (0 if self.both else near)) or t > 1e17:
            return None
        x, y = p[0] + t * d[0], p[1] + t * d[1]
        if x < 0 or x > 1 or y < 0 or y > 1:
            return None
        o = -d[2] if x > self.flip_at else d[2]
        return (x, y, o)

    def new_poly(self, u, v):
        p = Poly(u, v)
        self.polys.append(p)
        return p

    def clear_first(self, p):
        for t in (self.fw, self.bw):
            if t.first is p:
                t.first = None

    def delete(self, p):
        self.clear_first(p)
        p.alive = False

    # I: b onto a's end.
    def merge(self, a, b):
        self.clear_first(b)
        if same4(a.pts[-1], b.pts[0]):
            a.pts.pop()
        a.pts.extend(b.pts)
        b.alive = False

    # J
    def extend(self, p, tol, at_start):
        if len(p.pts) < 2:
            return 0
        limit = min(tol, 0.05)
        end = p.pts[0] if at_start else p.pts[-1]
        prev = p.pts[1] if at_start else p.pts[-2]
        dx, dy = end[0] - prev[0], end[1] - prev[1]
        l2 = dx * dx + dy * dy
        if l2 > TINY:
            l = math.sqrt(l2)
            dx, dy = dx / l, dy / l
        # The ray from a point of the rectangle leaves it at the nearest
        # side ahead.
        ts = []
        for o, dd in ((end[0], dx), (end[1], dy)):
            if dd > 0:
                ts.append((1 - o) / dd)
            elif dd < 0:
                ts.append((0 - o) / dd)
        if not ts:
            return 0
        t = min(ts)
        if not (t < limit):
            return 0
        hu, hv = end[0] + t * dx, end[1] + t * dy
        if same_uv(end, hu, hv):
            return 0
        q = (hu, hv, 0.0, 1.0)
        if at_start:
            p.pts.insert(0, q)
        else:
            p.pts.append(q)
        return 1

    # H
    def refine(self, p, at_start, i, ref, tr):
        u0, u1 = self.param(i - 1), self.param(i)
        for _ in range(4):
            m = (u0 + u1) / 2
            h = self.ray(self.eval(m), tr.dir, tr.near)
            end = p.pts[0] if at_start else p.pts[-1]
            if h and same_uv(end, h[0], h[1]):
                break
            if h and dist(end, h[0], h[1]) >= self.gap:
                continue
            if h and h[2] * ref > 0:
                q = (h[0], h[1], 0.0, 1.0)
                if at_start:
                    p.pts.insert(0, q)
                    u1 = m
                else:
                    p.pts.append(q)
                    u0 = m
            elif at_start:
                u0 = m
            else:
                u1 = m

    # E
    def sample(self, i, pos, tr):
        h = self.ray(pos, tr.dir, tr.near)
        if not h:
            if tr.cur:
                self.refine(tr.cur, 0, i, tr.orient, tr)
                if len(tr.cur.pts) < 2:
                    self.delete(tr.cur)
                tr.cur = None
            tr.cont = 0
            return None
        u, v, o = h
        old = tr.cur
        if tr.cur and dist(tr.cur.pts[-1], u, v) < self.gap and o * tr.orient > 0:
            if same_uv(tr.cur.pts[-1], u, v):
                return tr.cur
            tr.cur.pts.append((u, v, 0.0, 1.0))
        else:
            if tr.cur:
                if len(tr.cur.pts) < 2:
                    self.delete(tr.cur)
                else:
                    self.completed += 1
            tr.cont = 0
            tr.cur = self.new_poly(u, v)
        if i != 0 and tr.cur is not old:
            if old and old.alive:
                self.refine(old, 0, i, tr.orient, tr)
            tr.orient = o
            self.refine(tr.cur, 1, i, o, tr)
        else:
            tr.orient = o
        return tr.cur

    # F
    def join(self, i, a, b):
        fw, bw = self.fw, self.bw
        began_a = fw.cur is not None and fw.cur is not a
        began_b = bw.cur is not None and bw.cur is not b
        start_a = i if began_a else fw.start
        start_b = i if began_b else bw.start
        ended_a = a is not None and a is not fw.cur
        ended_b = b is not None and b is not bw.cur
        if ended_a and began_b and dist(a.pts[-1], bw.cur.pts[0][0], bw.cur.pts[0][1]) < self.gap:
            self.merge(a, bw.cur)
            bw.cur = a
            start_b = fw.start
            ended_a = False
        if ended_b and began_a and dist(b.pts[-1], fw.cur.pts[0][0], fw.cur.pts[0][1]) < self.gap:
            self.merge(b, fw.cur)
            fw.cur = b
            start_a = bw.start
            ended_b = False
        if not ended_a and not ended_b:
            fw.start, bw.start = start_a, start_b
            return
        together = ((fw.start == bw.start or abs(fw.start - bw.start) == 1) and fw.start >= 1
                    and a is not None and b is not None
                    and dist(a.pts[0], b.pts[0][0], b.pts[0][1]) < self.gap)
        both = ended_a and ended_b
        extend = True
        starts = {fw: start_a, bw: start_b}

        # The track holding old holds new from here, with start index -2.
        def hand_over(old, new):
            for t in (fw, bw):
                if t.cur is old:
                    t.cur = new
                    starts[t] = -2

        if together:
            if ended_a:
                a.pts.reverse()
                self.merge(a, b)
                if not ended_b:
                    hand_over(b, a)
                    ended_a = False
                    extend = False
                self.clear_first(a)
            else:
                b.pts.reverse()
                self.merge(b, a)
                hand_over(a, b)
                self.clear_first(b)
                extend = False
            ended_b = False
            if ended_a and both and dist(a.pts[0], a.pts[-1][0], a.pts[-1][1]) < self.gap:
                a.closed = True
                extend = False
        elif both and dist(a.pts[-1], b.pts[-1][0], b.pts[-1][1]) < self.gap:
            a.pts.reverse()
            self.merge(b, a)
            ended_a = False
        if extend:
            if ended_a and fw.start != 0:
                self.extend(a, self.gap, 1)
            if ended_b and bw.start != 0:
                self.extend(b, self.gap, 1)
            if ended_a:
                self.extend(a, self.gap, 0)
            if ended_b:
                self.extend(b, self.gap, 0)
        fw.start, bw.start = starts[fw], starts[bw]

    # G
    def finish(self, tr):
        p = tr.cur
        if not p:
            return
        if len(p.pts) < 2:
            self.delete(p)
            return
        if tr.cont or p is tr.first:
            p.closed = True
            return
        self.extend(p, self.gap, 1)
        f = tr.first
        if f is not None and f.alive and dist(p.pts[-1], f.pts[0][0], f.pts[0][1]) < self.gap:
            self.merge(p, f)

    # D
    def run(self):
        s = self.samples()
        for i, pos in enumerate(s):
            if i > 0 and all(abs(pos[c] - s[i - 1][c]) <= 1e-5 for c in range(3)):
                continue
            a, b = self.fw.cur, self.bw.cur
            r = self.sample(i, pos, self.fw)
            if i == 0 and self.closed and r:
                self.fw.first = r
            r = self.sample(i, pos, self.bw)
            if i == 0 and self.closed and r:
                self.bw.first = r
            self.join(i, a if a and a.alive else None, b if b and b.alive else None)
        if self.fw.first is not None and self.fw.first is self.bw.cur:
            self.fw.first = None
        if self.bw.first is not None and self.bw.first is self.fw.cur:
            self.bw.first = None
        self.finish(self.fw)
        self.finish(self.bw)
        return self.completed


index = 0
for line in open(sys.argv[1]):
    f = line.split()
    if not f or f[0] != "case":
        continue
    closed, div = int(f[1]), int(f[2])
    gap = float(f[3])
    d = (float(f[4]), float(f[5]), float(f[6]))
    flip_at = float(f[7])
    both = int(f[8])
    n = int(f[9])
    verts = [tuple(float(x) for x in f[10 + 3 * k:13 + 3 * k]) for k in range(n)]
    tr = Tracer(verts, closed, div, gap, d, flip_at, both)
    done = tr.run()
    alive = [p for p in tr.polys if p.alive]
    print("case %d %d %d" % (index, len(alive), done))
    for k, p in enumerate(alive):
        print("poly %d.%d %d %d %s" % (index, k, 1 if p.closed else 0, len(p.pts),
                                       " ".join("%.9g %.9g" % (q[0], q[1]) for q in p.pts)))
    index += 1
