#!/usr/bin/python3
"""Reference areas for the clip operator, by clipping each convex input
polygon against the half-space with numpy.

Input lines: "case NAME nx ny nz d" (the direction as given, normalised
here when its squared length exceeds the smallest normal float and is not
1), then "poly x y z x y z ..." for each convex polygon of the input.
Output per case: "NAME above_area above_lo_hi below_area below_lo_hi
above_pieces below_pieces", where lo_hi is the range of n . p + d over the
kept side's vertices and pieces counts the input polygons with a part of
area above 1e-6 on that side (a polygon touching the plane from one side
has none on the other); parts of no area play no part in lo_hi.
"""
import sys

import numpy as np

FLT_MIN = np.float32(1.1754944e-38)


def area(poly):
    if len(poly) < 3:
        return 0.0
    p = np.asarray(poly, dtype=np.float64)
    s = np.zeros(3)
    for i in range(len(p)):
        s += np.cross(p[i], p[(i + 1) % len(p)])
    return 0.5 * np.linalg.norm(s)


def clip(poly, n, d):
    """Sutherland-Hodgman: the part of poly where n . p + d >= 0."""
    out = []
    m = len(poly)
    for i in range(m):
        a, b = poly[i], poly[(i + 1) % m]
        fa, fb = np.dot(n, a) + d, np.dot(n, b) + d
        if fa >= 0:
            out.append(a)
        if (fa > 0 and fb < 0) or (fa < 0 and fb > 0):
            t = fa / (fa - fb)
            out.append(a + t * (b - a))
    return out


def main():
    cases, polys = [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "case":
            cases.append((w[1], np.array([float(v) for v in w[2:5]], dtype=np.float32),
                          float(w[5])))
        elif w[0] == "poly":
            v = np.array([float(x) for x in w[1:]], dtype=np.float64).reshape(-1, 3)
            polys.append([row for row in v])
    for name, n, d in cases:
        s = np.float32(np.dot(n, n))
        if s > FLT_MIN and s != 1:
            n = n / np.sqrt(s)
        n = n.astype(np.float64)
        res, pieces = [], []
        for sign in (1.0, -1.0):
            total, vals, count = 0.0, [], 0
            for p in polys:
                c = clip(p, sign * n, sign * d)
                a = area(c)
                total += a
                if a > 1e-6:
                    count += 1
                    vals += [np.dot(n, q) + d for q in c]
            res.append(total)
            res.append(min(vals) if vals else 0.0)
            res.append(max(vals) if vals else 0.0)
            pieces.append(count)
        print(name, " ".join("%.9g" % r for r in res), pieces[0], pieces[1])


if __name__ == "__main__":
    main()
