#!/usr/bin/python3
"""Reference answers for the ray operator's tests, computed with numpy.

Input (file named by argv[1]), one record per line:
  poly x0 y0 z0 x1 y1 z1 ...     a closed convex polygon of the collision
                                 input, numbered in order from 0
  min ID px py pz                the closest location over every polygon;
                                 equal distances go to the higher polygon
  ray ID px py pz dx dy dz MODE  the hit along the unit direction (MODE 0
                                 nearest, 1 farthest), t >= 0
  jitter ID SEED J N Z then point lines "px py pz dx dy dz": the jittered
                                 rays of each point in turn (one generator
                                 seeded once) against the plane z = Z

Output, one line per query:
  min ID prim dist cx cy cz nx ny nz   (n: the polygon's normal with the
                                        faces' sign, the Newell sum negated)
  ray ID hit t                         (hit 0: t is 0)
  jitter ID_k a                        the weighted mean distance of point k

The closest point of a triangle is found by another route than the
operator's: the foot on the plane when its barycentric weights are all
non-negative, else the nearest of the three sides.
"""
import sys

import numpy as np


def closest_on_segment(p, a, b):
    ab = b - a
    l2 = ab @ ab
    if l2 <= 0:
        return a
    t = np.clip((p - a) @ ab / l2, 0.0, 1.0)
    return a + t * ab


def closest_on_triangle(p, a, b, c):
    n = np.cross(b - a, c - a)
    nn = n @ n
    if nn > 0:
        foot = p - ((p - a) @ n) / nn * n
        # Barycentric weights of the foot by sub-areas.
        wa = np.cross(c - b, foot - b) @ n / nn
        wb = np.cross(a - c, foot - c) @ n / nn
        wc = 1.0 - wa - wb
        if wa >= 0 and wb >= 0 and wc >= 0:
            return foot
    cands = [closest_on_segment(p, a, b), closest_on_segment(p, b, c),
             closest_on_segment(p, c, a)]
    return min(cands, key=lambda q: (q - p) @ (q - p))


def faces_normal(poly):
    n = np.zeros(3)
    for k in range(len(poly)):
        a, b = poly[k], poly[(k + 1) % len(poly)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    n = -n
    length = np.linalg.norm(n)
    return n / length if length > 0 else n


def ray_triangle(o, d, a, b, c):
    e1, e2 = b - a, c - a
    m = np.column_stack([-d, e1, e2])
    if abs(np.linalg.det(m)) < 1e-14:
        return None
    t, u, v = np.linalg.solve(m, o - a)
    eps = 1e-9
    if u < -eps or v < -eps or u + v > 1 + eps or t < 0:
        return None
    return t


class Drand48:
    """The 48-bit generator: x = (0x5DEECE66D x + 0xB) mod 2^48."""

    def __init__(self, seed):
        self.x = (seed * 65536 + 0x330E) % (1 << 48)

    def next(self):
        self.x = (0x5DEECE66D * self.x + 0xB) % (1 << 48)
        return self.x / float(1 << 48)


def unit(v):
    s = float(v @ v)
    if s > 1.17549435e-38 and s != 1.0:
        return v / np.sqrt(s)
    return v


def jitter(words, points):
    rid, seed, j, n, z = words[1], int(words[2]), float(words[3]), int(words[4]), float(words[5])
    rnd = Drand48(seed)
    out = []
    for k, (p, d) in enumerate(points):
        d = unit(d)
        total, hits = 0.0, 0
        for i in range(n if j != 0 else 1):
            o, w = p, 1.0
            if i > 0:
                a, b, c = rnd.next(), rnd.next(), rnd.next()
                r = unit(d + np.array([(a - 0.5) * j, (b - 0.5) * j, (c - 0.5) * j]))
                w = float(r @ d)
                o = p + (r - w * d)
            if d[2] != 0:
                t = (z - o[2]) / d[2]
                if t >= 0:
                    total += t * w
                    hits += 1
        out.append("jitter %s_%d %.9g" % (rid, k, total / hits if hits else 0))
    return out


def main():
    polys = []
    out = []
    with open(sys.argv[1]) as f:
        lines = [l.split() for l in f if l.strip()]
    for w in lines:
        if w[0] == "poly":
            v = np.array([float(x) for x in w[1:]]).reshape(-1, 3)
            polys.append(v)
    for i, w in enumerate(lines):
        if w[0] == "jitter":
            pts = []
            for l in lines[i + 1:]:
                if l[0] in ("poly", "min", "ray", "jitter"):
                    break
                v = [float(x) for x in l]
                pts.append((np.array(v[0:3]), np.array(v[3:6])))
            out.extend(jitter(w, pts))
    for w in lines:
        if w[0] == "min":
            p = np.array([float(x) for x in w[2:5]])
            best = None
            for k, poly in enumerate(polys):
                for i in range(1, len(poly) - 1):
                    q = closest_on_triangle(p, poly[0], poly[i], poly[i + 1])
                    d2 = (q - p) @ (q - p)
                    if best is None or d2 < best[0] or (d2 == best[0] and k > best[1]):
                        best = (d2, k, q)
            d2, k, q = best
            n = faces_normal(polys[k])
            out.append("min %s %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g" %
                       (w[1], k, np.sqrt(d2), q[0], q[1], q[2], n[0], n[1], n[2]))
        elif w[0] == "ray":
            o = np.array([float(x) for x in w[2:5]])
            d = np.array([float(x) for x in w[5:8]])
            far = int(w[8]) == 1
            hits = []
            for poly in polys:
                for i in range(1, len(poly) - 1):
                    t = ray_triangle(o, d, poly[0], poly[i], poly[i + 1])
                    if t is not None:
                        hits.append(t)
            if hits:
                out.append("ray %s 1 %.9g" % (w[1], max(hits) if far else min(hits)))
            else:
                out.append("ray %s 0 0" % w[1])
    print("\n".join(out))


if __name__ == "__main__":
    main()
