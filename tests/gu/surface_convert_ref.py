#!/usr/bin/python3
# References for the spline surface conversions, written from their
# definitions.
#
#   counts: reads "spansU spansV lodU lodV divisions wrapV" lines and prints
#           "columns rows": samples per span are 1 + trunc(12 f lod) with
#           f = 1 up to 49 knot-grid nodes and 49 / nodes above, or
#           divisions + 1; an open direction adds its last sample.
#   area:   reads polygons ("n x0 y0 ... " per line) and prints the area of
#           their union and the sum of their areas (shapely), so that
#           overlaps show as a difference.
#   facing: reads the bicubic Bezier patch P(u, v) = o + u a + v b + h(u, v) n
#           (first line "ox oy oz ax ay az bx by bz", then the 16 heights of
#           h's control grid, row r = v index, column c = u index, with
#           n = a x b / |a x b|), then polygons ("n x0 y0 z0 ..." per line).
#           For each polygon it prints the cosine between its Newell normal
#           (right-handed: counter-clockwise seen from its tip) and the
#           surface normal P_u x P_v at the parameters of its centre.
#   rational: reads the bicubic rational Bezier patch's 16 control points
#           ("x y z w" per line, row r = v index, column c = u index, x, y, z
#           Euclidean and w the weight), then "u v" lines, and prints
#           S(u, v) = sum B_c(u) B_r(v) w P / sum B_c(u) B_r(v) w.
import sys


def counts(lines):
    for line in lines:
        f = line.split()
        if not f:
            continue
        su, sv, lu, lv, div, wrapv = int(f[0]), int(f[1]), float(f[2]), float(f[3]), int(f[4]), int(f[5])
        nodes = (su + 1) * (sv + 1)
        fac = 1.0 if nodes <= 49 else 49.0 / nodes
        if div:
            pu, pv = int(lu) + 1, int(lv) + 1
        else:
            pu, pv = 1 + int(12 * fac * lu), 1 + int(12 * fac * lv)
        print(su * pu + 1, sv * pv + (0 if wrapv else 1))


def area(lines):
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
    polys = []
    for line in lines:
        f = [float(x) for x in line.split()]
        if not f:
            continue
        n = int(f[0])
        pts = [(f[1 + 2 * i], f[2 + 2 * i]) for i in range(n)]
        if n >= 3:
            polys.append(Polygon(pts).buffer(0))
    total = sum(p.area for p in polys)
    print("%.9f %.9f" % (unary_union(polys).area, total))


def facing(lines):
    import numpy as np
    from math import comb
    head = np.array(lines[0].split(), float)
    o, a, b = head[0:3], head[3:6], head[6:9]
    h = np.array(lines[1].split(), float).reshape(4, 4)
    n = np.cross(a, b)
    n /= np.linalg.norm(n)

    def bern(t):
        return np.array([comb(3, i) * t ** i * (1 - t) ** (3 - i) for i in range(4)])

    def dbern(t):
        # d/dt of the cubic Bernstein basis: 3 (B2_{i-1} - B2_i).
        b2 = [comb(2, i) * t ** i * (1 - t) ** (2 - i) for i in range(3)]
        return np.array([3 * ((b2[i - 1] if i > 0 else 0) - (b2[i] if i < 3 else 0))
                         for i in range(4)])

    for line in lines[2:]:
        f = [float(x) for x in line.split()]
        if not f:
            continue
        k = int(f[0])
        pts = np.array(f[1:1 + 3 * k], float).reshape(k, 3)
        newell = np.zeros(3)
        for i in range(k):
            p, q = pts[i], pts[(i + 1) % k]
            newell += np.cross(p, q)
        c = pts.mean(axis=0) - o
        # The centre's parameters: its part in the plane of a and b.
        uv = np.linalg.lstsq(np.stack([a, b], axis=1), c - np.dot(c, n) * n, rcond=None)[0]
        u, v = np.clip(uv, 0, 1)
        hu = bern(v) @ h @ dbern(u)
        hv = dbern(v) @ h @ bern(u)
        normal = np.cross(a + hu * n, b + hv * n)
        print("%.6f" % (np.dot(newell, normal) / (np.linalg.norm(newell) * np.linalg.norm(normal))))


def rational(lines):
    import numpy as np
    from math import comb
    cv = np.array([l.split() for l in lines[:16]], float).reshape(4, 4, 4)
    xyz, w = cv[:, :, :3], cv[:, :, 3]

    def bern(t):
        return np.array([comb(3, i) * t ** i * (1 - t) ** (3 - i) for i in range(4)])

    for line in lines[16:]:
        f = line.split()
        if not f:
            continue
        u, v = float(f[0]), float(f[1])
        k = np.outer(bern(v), bern(u)) * w
        p = (k[:, :, None] * xyz).sum(axis=(0, 1)) / k.sum()
        print("%.9f %.9f %.9f" % tuple(p))


if __name__ == "__main__":
    lines = open(sys.argv[2]).read().splitlines()
    {"counts": counts, "area": area, "facing": facing, "rational": rational}[sys.argv[1]](lines)
